# Tests: window_tests
# Linux: the tests draw with the fonts fontconfig finds.
if(WIN32)
  return()
endif()

# The window's real per-frame code in an ImGui context with the real fonts
# and no display. Also run under the sanitizers.
add_executable(kestrune_window_tests
  window_panels_test.cpp
  window_fonts_test.cpp
  window_test_harness.cpp
  log_capture.cpp
  ${PROJECT_SOURCE_DIR}/kestrune-gui/src/main_fonts_linux.cpp
)
target_link_libraries(kestrune_window_tests PRIVATE kestrune_window kestrune_build_config GTest::gtest_main
                      kestrune_warnings)
gtest_discover_tests(kestrune_window_tests PROPERTIES LABELS core DISCOVERY_TIMEOUT 60)

# The real program under a private Xvfb: a click on Start as a person makes it.
add_executable(kestrune_window_app_tests real_window_ui_test.cpp)
target_link_libraries(kestrune_window_app_tests PRIVATE kestrune_test_fixtures GTest::gtest_main kestrune_warnings)
target_compile_definitions(kestrune_window_app_tests PRIVATE
  KESTRUNE_TEST_APP="$<TARGET_FILE:kestrune_test_app>"
  KESTRUNE_ARTIFACT_DIR="${CMAKE_BINARY_DIR}/test-artifacts")
add_dependencies(kestrune_window_app_tests kestrune_test_app)
gtest_discover_tests(kestrune_window_app_tests PROPERTIES LABELS app TIMEOUT 120 DISCOVERY_TIMEOUT 60)
