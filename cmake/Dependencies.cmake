# Dear ImGui 1.86 from Debian's source package (unpacked by scripts/install-deps.sh),
# built here with 32-bit ImWchar so that emoji above U+FFFF can be shown.
set(KESTRUNE_DEPS_DIR "${CMAKE_SOURCE_DIR}/.deps" CACHE PATH "Unpacked source packages")
file(GLOB _imgui_dirs LIST_DIRECTORIES true "${KESTRUNE_DEPS_DIR}/src/imgui-1.86*")
list(FILTER _imgui_dirs EXCLUDE REGEX "\\.tar\\.")
if(NOT _imgui_dirs)
  message(FATAL_ERROR "Dear ImGui sources not found in ${KESTRUNE_DEPS_DIR}/src: run scripts/install-deps.sh")
endif()
list(GET _imgui_dirs 0 IMGUI_DIR)

find_package(Threads REQUIRED)
find_package(Boost 1.81 EXACT REQUIRED)

add_library(imgui STATIC
  ${IMGUI_DIR}/imgui.cpp ${IMGUI_DIR}/imgui_draw.cpp ${IMGUI_DIR}/imgui_tables.cpp
  ${IMGUI_DIR}/imgui_widgets.cpp ${IMGUI_DIR}/imgui_demo.cpp)
target_include_directories(imgui SYSTEM PUBLIC ${IMGUI_DIR})
target_compile_options(imgui PRIVATE -w)
target_compile_definitions(imgui PUBLIC IMGUI_USE_WCHAR32 IMGUI_DISABLE_OBSOLETE_FUNCTIONS)

if(WIN32)
  include(cmake/WindowsDependencies.cmake OPTIONAL)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  find_package(OpenGL REQUIRED)
  find_package(OpenSSL REQUIRED)
  add_library(kestrune_glfw INTERFACE)
  target_link_libraries(kestrune_glfw INTERFACE PkgConfig::GLFW OpenGL::GL)
endif()

add_library(imgui_glfw_gl3 STATIC
  ${IMGUI_DIR}/backends/imgui_impl_glfw.cpp ${IMGUI_DIR}/backends/imgui_impl_opengl3.cpp)
target_include_directories(imgui_glfw_gl3 SYSTEM PUBLIC ${IMGUI_DIR}/backends)
target_compile_options(imgui_glfw_gl3 PRIVATE -w)
target_link_libraries(imgui_glfw_gl3 PUBLIC imgui kestrune_glfw)

if(KESTRUNE_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
