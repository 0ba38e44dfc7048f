# Tests that run the real program: start-up failures without a display, and
# real windows under a private Xvfb. Linux only: they use fork, /proc and Xlib.
if(NOT WIN32)
  kestrune_add_app_tests(kestrune_app_tests
    SOURCES app/startup_test.cpp app/real_window_test.cpp
    DEFINITIONS KESTRUNE_EXE="$<TARGET_FILE:kestrune>"
    DEPENDS kestrune)

  # Logging of the real program: an unread standard output, a second instance.
  kestrune_add_app_tests(kestrune_log_app_tests
    SOURCES app/real_window_log_test.cpp fixtures/edge/fake_edge_procfs.cpp
    DEFINITIONS KESTRUNE_FAKE_EDGE="$<TARGET_FILE:kestrune_fake_edge>"
    DEPENDS kestrune_fake_edge)

  # The status icon on a private session bus with a stand-in desktop.
  kestrune_add_app_tests(kestrune_tray_app_tests
    SOURCES app/real_window_tray_test.cpp fixtures/desktop/session_bus.cpp fixtures/desktop/stand_in_desktop.cpp
            fixtures/edge/fake_edge_procfs.cpp
    LIBRARIES PkgConfig::SYSTEMD
    DEFINITIONS KESTRUNE_FAKE_EDGE="$<TARGET_FILE:kestrune_fake_edge>"
    DEPENDS kestrune_fake_edge)
endif()

# The real n2n (edge and supernode), built by scripts/test.sh from
# ../shared/peers into this folder; the tests skip, saying why, without it.
if(NOT WIN32)
  set(KESTRUNE_N2N_DIR "${PROJECT_SOURCE_DIR}/build/n2n/linux" CACHE PATH "Where the real n2n edge and supernode are")
  # The edge may confirm its registration only at its next one (20 s), and OCR is slow on a busy machine.
  kestrune_add_app_tests(kestrune_real_edge_tests
    SOURCES app/real_edge_test.cpp app/real_window_edge_view_test.cpp app/real_edge_problem_test.cpp
    TIMEOUT 300
    DEFINITIONS KESTRUNE_N2N_DIR="${KESTRUNE_N2N_DIR}")
  # The status icon with the real edge, on a private session bus.
  kestrune_add_app_tests(kestrune_real_edge_tray_tests
    SOURCES app/real_edge_tray_test.cpp fixtures/desktop/session_bus.cpp fixtures/desktop/stand_in_desktop.cpp
    LIBRARIES PkgConfig::SYSTEMD
    TIMEOUT 300
    DEFINITIONS KESTRUNE_N2N_DIR="${KESTRUNE_N2N_DIR}")
endif()

# The end of the real edge under the worker (no window): root and the real n2n, as above.
if(NOT WIN32)
  kestrune_add_app_tests(kestrune_real_edge_ending_tests
    SOURCES worker/real_edge_ending_test.cpp fixtures/edge/fake_edge_setup.cpp
            worker/real_edge_management_port_test.cpp
    LIBRARIES kestrune_core kestrune_build_config
    TIMEOUT 300
    DEFINITIONS KESTRUNE_N2N_DIR="${KESTRUNE_N2N_DIR}" KESTRUNE_FAKE_EDGE="$<TARGET_FILE:kestrune_fake_edge>"
    DEPENDS kestrune_fake_edge)
endif()

# The worker's view of the real edge and its peers (no window): needs root and
# the real n2n, as above.
if(NOT WIN32)
  add_executable(kestrune_real_edge_view_tests worker/real_edge_view_test.cpp fixtures/edge/fake_edge_setup.cpp)
  target_link_libraries(kestrune_real_edge_view_tests PRIVATE kestrune_core kestrune_build_config
    kestrune_test_fixtures GTest::gtest_main kestrune_warnings)
  target_compile_definitions(kestrune_real_edge_view_tests PRIVATE KESTRUNE_N2N_DIR="${KESTRUNE_N2N_DIR}")
  # The supernode's end is seen only after the edge's re-registration period.
  gtest_discover_tests(kestrune_real_edge_view_tests PROPERTIES LABELS app TIMEOUT 180 DISCOVERY_TIMEOUT 60)
endif()

# Debian 12's own n2n edge (the package n2n, version 1.3), downloaded by the
# test, in a real window (Linux, Xvfb).
if(NOT WIN32)
  kestrune_add_app_tests(kestrune_debian_edge_app_tests SOURCES app/real_window_debian_edge_test.cpp)
endif()

# The real edge refused by its supernode, then accepted, under the worker (no
# window): root and the real n2n, as above.
if(NOT WIN32)
  kestrune_add_app_tests(kestrune_real_edge_refusal_tests
    SOURCES worker/real_edge_refusal_test.cpp fixtures/edge/fake_edge_setup.cpp
    LIBRARIES kestrune_core kestrune_build_config
    TIMEOUT 300
    DEFINITIONS KESTRUNE_N2N_DIR="${KESTRUNE_N2N_DIR}")
endif()
