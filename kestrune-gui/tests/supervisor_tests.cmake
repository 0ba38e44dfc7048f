# Tests: supervisor_tests
