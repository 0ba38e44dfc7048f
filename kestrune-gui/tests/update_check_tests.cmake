# Tests: update_check_tests
# The version document reader, the URL, the detached call, the failure's reason
# in the log; on Linux also the whole check against a local HTTPS server with
# certificates made at test time.
add_executable(kestrune_update_check_tests
  unit/version_document_test.cpp
  unit/https_url_test.cpp
  unit/detached_call_test.cpp
  worker/update_check_log_test.cpp
)
target_link_libraries(kestrune_update_check_tests PRIVATE
  kestrune_core kestrune_build_config GTest::gtest_main kestrune_warnings)

if(NOT WIN32)
  target_sources(kestrune_update_check_tests PRIVATE worker/update_check_test.cpp)
  target_link_libraries(kestrune_update_check_tests PRIVATE kestrune_tls_test_server)
  target_compile_definitions(kestrune_update_check_tests PRIVATE KESTRUNE_TEST_TLS_SERVER)
endif()
gtest_discover_tests(kestrune_update_check_tests PROPERTIES LABELS core TIMEOUT 60 DISCOVERY_TIMEOUT 60)

# The program in a real window asking a local HTTPS server (Linux, Xvfb).
if(NOT WIN32)
  kestrune_add_app_tests(kestrune_update_app_tests
    SOURCES app/real_window_update_test.cpp
    LIBRARIES kestrune_tls_test_server)
endif()
