# Tests: supervisor_tests
# The edge supervisor. Line splitting and Windows quoting run everywhere; the
# process layer is tested with a fake edge program in a temp working directory.

add_executable(kestrune_supervisor_tests
  unit/supervisor_lines_test.cpp
  unit/supervisor_command_line_test.cpp
  unit/management_reply_test.cpp
  worker/edge_viewer_test.cpp
  unit/edge_problem_test.cpp
  fixtures/edge/management_responder.cpp
)
target_link_libraries(kestrune_supervisor_tests PRIVATE kestrune_core kestrune_build_config GTest::gtest_main
  kestrune_warnings)
gtest_discover_tests(kestrune_supervisor_tests PROPERTIES LABELS core DISCOVERY_TIMEOUT 60)

# The stand-in edge. Never instrumented: it runs as a separate program, and
# sanitizer runtimes would add descriptors and signal handlers to what it records.
add_executable(kestrune_fake_edge fixtures/edge/fake_edge.cpp fixtures/edge/management_responder.cpp)
target_compile_options(kestrune_fake_edge PRIVATE -fno-sanitize=all)
target_link_options(kestrune_fake_edge PRIVATE -fno-sanitize=all)
target_link_libraries(kestrune_fake_edge PRIVATE Threads::Threads kestrune_warnings)
if(WIN32)
  target_sources(kestrune_fake_edge PRIVATE fixtures/edge/fake_edge_command_line_windows.cpp
    fixtures/edge/fake_edge_writer_windows.cpp)
  target_link_libraries(kestrune_fake_edge PRIVATE ws2_32)
else()
  target_sources(kestrune_fake_edge PRIVATE fixtures/edge/fake_edge_command_line_posix.cpp
    fixtures/edge/fake_edge_writer_posix.cpp)
endif()

# The worker with the fake edge, as the window would see it.
if(WIN32)
  add_executable(kestrune_supervisor_edge_tests
    worker/supervisor_windows_edge_test.cpp
    worker/supervisor_view_test.cpp
    fixtures/edge/fake_edge_setup.cpp
  )
else()
  add_executable(kestrune_supervisor_edge_tests
    worker/supervisor_edge_test.cpp
    worker/supervisor_view_test.cpp
    fixtures/log_capture.cpp
    fixtures/edge/fake_edge_setup.cpp
    fixtures/edge/fake_edge_procfs.cpp
  )
endif()
target_link_libraries(kestrune_supervisor_edge_tests PRIVATE kestrune_core kestrune_build_config
  GTest::gtest_main kestrune_warnings)
target_compile_definitions(kestrune_supervisor_edge_tests PRIVATE
  KESTRUNE_FAKE_EDGE="$<TARGET_FILE:kestrune_fake_edge>")
add_dependencies(kestrune_supervisor_edge_tests kestrune_fake_edge)
# 500 start/stop cycles of a real child take minutes under the sanitizers on a
# loaded machine.
gtest_discover_tests(kestrune_supervisor_edge_tests PROPERTIES LABELS core TIMEOUT 600 DISCOVERY_TIMEOUT 60)

# The real program in a real window with the fake edge (Linux, Xvfb).
if(NOT WIN32)
  kestrune_add_app_tests(kestrune_edge_app_tests
    SOURCES app/real_window_edge_test.cpp app/real_window_copy_test.cpp app/real_window_problem_test.cpp fixtures/edge/fake_edge_setup.cpp
            fixtures/edge/fake_edge_procfs.cpp
    DEFINITIONS KESTRUNE_FAKE_EDGE="$<TARGET_FILE:kestrune_fake_edge>"
    DEPENDS kestrune_fake_edge)
endif()
