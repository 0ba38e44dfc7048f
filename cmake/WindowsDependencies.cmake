# Dependencies of the Windows cross build (cmake/mingw-w64.cmake): GLFW and
# GoogleTest built from source with MinGW, Boost headers from the host, and
# the Windows system libraries. Included by cmake/Dependencies.cmake.

# Windows 10 API level for every target (Asio and the platform code need it).
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX)

# Asio's Windows back end.
set_property(TARGET Boost::headers APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 mswsock bcrypt)

# GLFW 3.3 from Debian's source package (unpacked by scripts/install-deps.sh --windows).
file(GLOB _glfw_dirs LIST_DIRECTORIES true "${KESTRUNE_DEPS_DIR}/src/glfw3-3.3*")
list(FILTER _glfw_dirs EXCLUDE REGEX "\\.tar\\.|\\.orig")
if(NOT _glfw_dirs)
  message(FATAL_ERROR "GLFW sources not found in ${KESTRUNE_DEPS_DIR}/src: run scripts/install-deps.sh --windows")
endif()
list(GET _glfw_dirs 0 GLFW_SOURCE_DIR)
set(BUILD_SHARED_LIBS OFF)
set(GLFW_BUILD_EXAMPLES OFF)
set(GLFW_BUILD_TESTS OFF)
set(GLFW_BUILD_DOCS OFF)
set(GLFW_INSTALL OFF)
add_subdirectory(${GLFW_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/glfw EXCLUDE_FROM_ALL)
target_compile_options(glfw PRIVATE -w)
add_library(kestrune_glfw INTERFACE)
target_link_libraries(kestrune_glfw INTERFACE glfw opengl32 gdi32)

# GoogleTest from Debian's googletest sources, built with MinGW. The targets
# GTest::gtest and GTest::gtest_main come from its own lists; a package file in
# CMake's redirect folder lets find_package(GTest) find them. (On the first
# configure the option is not defined yet: tests are on by default.)
if(KESTRUNE_BUILD_TESTS OR NOT DEFINED KESTRUNE_BUILD_TESTS)
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)  # its option() calls take the values below
  set(INSTALL_GTEST OFF)
  set(gtest_disable_pthreads ON)  # Windows threads, as on a native Windows build
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
  foreach(_gtest_target gtest gtest_main gmock gmock_main)
    target_compile_options(${_gtest_target} PRIVATE -w)
  endforeach()
  file(WRITE "${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config.cmake"
    "# GoogleTest is part of this build (cmake/WindowsDependencies.cmake).\n")
  file(WRITE "${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config-version.cmake"
    "set(PACKAGE_VERSION 1.12.1)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
endif()

# The C tool chain as NAME=VALUE lines: the package step builds n2n's edge.exe
# with the compiler that builds kestrune.exe.
file(WRITE ${CMAKE_BINARY_DIR}/windows-toolchain.env
  "CC=${CMAKE_C_COMPILER}\nAR=${CMAKE_AR}\nRANLIB=${CMAKE_RANLIB}\nSTRIP=${CMAKE_STRIP}\n")

# The imports that are not Known DLLs, delay-loaded (kestrune_delay_load_imports).
include(${CMAKE_CURRENT_LIST_DIR}/DelayImports.cmake)
