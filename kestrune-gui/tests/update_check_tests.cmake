# Tests: update_check_tests
