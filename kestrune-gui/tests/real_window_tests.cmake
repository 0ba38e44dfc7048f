# Tests that run the real program: start-up failures without a display, and
# real windows under a private Xvfb. Linux only: they use fork, /proc and Xlib.
if(NOT WIN32)
  find_package(X11 REQUIRED)
  add_library(kestrune_test_fixtures STATIC
    fixtures/app_process.cpp
    fixtures/xvfb_session.cpp
    fixtures/window_pixels.cpp
    fixtures/x11_window_title.cpp
  )
  target_include_directories(kestrune_test_fixtures PUBLIC fixtures)
  target_link_libraries(kestrune_test_fixtures PUBLIC X11::X11 PRIVATE kestrune_warnings)

  # The program with its build settings read from KESTRUNE_TEST_* environment
  # variables, so that a test can point it at a local server or give it a known key.
  add_library(kestrune_test_build_config OBJECT fixtures/build_config_from_environment.cpp)
  target_include_directories(kestrune_test_build_config PRIVATE ../src)
  kestrune_add_program(kestrune_test_app kestrune_test_build_config)

  add_executable(kestrune_app_tests
    startup_test.cpp
    real_window_test.cpp
  )
  target_link_libraries(kestrune_app_tests PRIVATE kestrune_test_fixtures GTest::gtest_main kestrune_warnings)
  target_compile_definitions(kestrune_app_tests PRIVATE
    KESTRUNE_EXE="$<TARGET_FILE:kestrune>"
    KESTRUNE_TEST_APP="$<TARGET_FILE:kestrune_test_app>"
    KESTRUNE_ARTIFACT_DIR="${CMAKE_BINARY_DIR}/test-artifacts")
  add_dependencies(kestrune_app_tests kestrune kestrune_test_app)
  gtest_discover_tests(kestrune_app_tests PROPERTIES LABELS app TIMEOUT 120 DISCOVERY_TIMEOUT 60)
endif()
