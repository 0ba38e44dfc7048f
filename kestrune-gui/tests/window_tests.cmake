# Tests: window_tests
# Linux: the tests draw with the fonts fontconfig finds.
if(WIN32)
  return()
endif()

# The window's real per-frame code in an ImGui context with the real fonts
# and no display. Also run under the sanitizers.
add_executable(kestrune_window_tests
  window/window_panels_test.cpp
  window/window_edge_view_test.cpp
  window/window_copy_output_test.cpp
  window/window_keyboard_test.cpp
  window/window_run_marks_test.cpp
  window/window_placement_test.cpp
  window/window_problem_test.cpp
  window/window_fonts_test.cpp
  window/window_frame_pacer_test.cpp
  window/window_frame_rate_test.cpp
  window/window_shown_picture_test.cpp
  window/window_worker_test.cpp
  window/window_test_harness.cpp
  window/tray_view_test.cpp
  fixtures/log_capture.cpp
  fixtures/edge/fake_edge_setup.cpp
  fixtures/edge/fake_edge_procfs.cpp
)
target_link_libraries(kestrune_window_tests PRIVATE kestrune_window kestrune_tray kestrune_build_config GTest::gtest_main
                      kestrune_warnings)
# With the real worker, the fake edge stands in for n2n.
target_compile_definitions(kestrune_window_tests PRIVATE KESTRUNE_FAKE_EDGE="$<TARGET_FILE:kestrune_fake_edge>")
add_dependencies(kestrune_window_tests kestrune_fake_edge)
gtest_discover_tests(kestrune_window_tests PROPERTIES LABELS core DISCOVERY_TIMEOUT 60)

# The real program under a private Xvfb: a click on Start as a person makes it.
kestrune_add_app_tests(kestrune_window_app_tests SOURCES app/real_window_ui_test.cpp)

# The real program under a private Xvfb drawing glyphs it added between frames.
kestrune_add_app_tests(kestrune_fonts_app_tests SOURCES app/real_window_fonts_test.cpp
  DEFINITIONS KESTRUNE_FAKE_EDGE="$<TARGET_FILE:kestrune_fake_edge>"
  DEPENDS kestrune_fake_edge)

# The real program under a private Xvfb used by keyboard, on a scaled screen, closed.
kestrune_add_app_tests(kestrune_window_use_app_tests SOURCES app/real_window_use_test.cpp
  fixtures/edge/fake_edge_procfs.cpp
  DEFINITIONS KESTRUNE_FAKE_EDGE="$<TARGET_FILE:kestrune_fake_edge>"
  DEPENDS kestrune_fake_edge)
