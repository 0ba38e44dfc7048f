# Tests: window_tests
