# Run after GoogleTest's discovery has listed a test program's tests
# (cmake -D TESTS_FILE=<file> -P ZqSkipByStatus.cmake): drops the skip
# pattern the discovery gives every test, which matched a skip line that a
# test's children printed and so reported a failing test as skipped. The
# tests' exit status alone (SKIP_RETURN_CODE) then tells a skip.
file(READ "${TESTS_FILE}" text)
set(pattern "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
string(FIND "${text}" "add_test(" firstTest)
string(FIND "${text}" "${pattern}" firstPattern)
if(firstTest GREATER -1 AND firstPattern EQUAL -1)
  message(FATAL_ERROR "${TESTS_FILE}: the discovery's skip pattern was not found; "
                      "cmake/ZqSkipByStatus.cmake must follow this CMake's GoogleTest module")
endif()
string(REPLACE "${pattern}" "" text "${text}")
file(WRITE "${TESTS_FILE}" "${text}")
