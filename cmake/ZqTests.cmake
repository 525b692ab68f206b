# zq_add_test_dir(<dir> [LIBS ...] [PROPERTIES ...]): every <dir>/*_test.cpp
# becomes its own test program (so that process-wide state such as the heap
# starts fresh), linked with the client library, the test support code and
# GoogleTest. Each discovered test is bounded in time and gets the extra
# test properties given (for example a set-up fixture it needs).
set(ZQ_TEST_TIMEOUT 120 CACHE STRING "Seconds each test may run")
# The exit status of a test program whose tests were all skipped
# (tests/support/main/testmain.cpp).
set(ZQ_TEST_SKIP_STATUS 77)
# zq_discover_tests(<target> <prefix> [properties...]): the tests of a test
# program, each run alone and bounded in time. A test counts as skipped by
# its exit status alone, never by what it or its children print. Suites
# named "...Child" run only as children of other tests and are not listed.
function(zq_discover_tests target prefix)
  gtest_discover_tests(${target}
    TEST_PREFIX "${prefix}"
    TEST_FILTER "-*Child.*"
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ZQ_TEST_TIMEOUT} SKIP_RETURN_CODE ${ZQ_TEST_SKIP_STATUS} ${ARGN})
  # The discovery (a step after the link) writes <target>[1]_tests.cmake;
  # this step, added after it, runs after it.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} "-DTESTS_FILE=${CMAKE_CURRENT_BINARY_DIR}/${target}[1]_tests.cmake"
            -P ${CMAKE_SOURCE_DIR}/cmake/ZqSkipByStatus.cmake
    VERBATIM)
endfunction()

function(zq_add_test_dir dir)
  cmake_parse_arguments(ARG "" "" "LIBS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    set(target ${dir}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE zqtestsupport zqclient ${ARG_LIBS}
                          GTest::gtest GTest::gmock zqtestmain)
    target_compile_definitions(${target} PRIVATE
      ZQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZQ_BINARY_DIR="${CMAKE_BINARY_DIR}")
    zq_discover_tests(${target} "${dir}." ${ARG_PROPERTIES})
  endforeach()
endfunction()
