# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads).
# Everything is linked statically, so the programs need only system DLLs.
# Tests run under Wine through scripts/wine-run.sh, with a Wine prefix inside
# the build tree.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTRUNE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTRUNE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTRUNE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTRUNE_MINGW_TRIPLE}-windres)

# Only the MinGW tree is searched for libraries, headers and packages; build
# tools come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KESTRUNE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No libstdc++, libgcc or winpthread DLLs next to the programs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Boost is header-only here and comes from the host's package. The host's
# include directory must never be on the MinGW search path, so the compiler
# sees a directory that holds nothing but a link to the host's boost/.
set(_kestrune_boost_root "${CMAKE_BINARY_DIR}/mingw-boost-include")
if(NOT EXISTS "${_kestrune_boost_root}/boost/version.hpp" AND EXISTS /usr/include/boost/version.hpp)
  file(MAKE_DIRECTORY "${_kestrune_boost_root}")
  file(CREATE_LINK /usr/include/boost "${_kestrune_boost_root}/boost" SYMBOLIC)
endif()
set(Boost_INCLUDE_DIR "${_kestrune_boost_root}" CACHE PATH "Boost headers for the cross build")
set(Boost_NO_BOOST_CMAKE ON CACHE BOOL "")
set(Boost_NO_SYSTEM_PATHS ON CACHE BOOL "")

# Test programs (and gtest_discover_tests) run under Wine, in a prefix of
# this build tree.
cmake_path(ABSOLUTE_PATH CMAKE_CURRENT_LIST_DIR NORMALIZE OUTPUT_VARIABLE _kestrune_cmake_dir)
cmake_path(GET _kestrune_cmake_dir PARENT_PATH _kestrune_source_dir)
set(KESTRUNE_WINE_RUN "${_kestrune_source_dir}/scripts/wine-run.sh")
set(KESTRUNE_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
set(CMAKE_CROSSCOMPILING_EMULATOR "${KESTRUNE_WINE_RUN};${KESTRUNE_WINE_PREFIX}")
