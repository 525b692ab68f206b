# zq_add_test_dir(<dir> [LIBS ...] [PROPERTIES ...]): every <dir>/*_test.cpp
# becomes its own test program (so that process-wide state such as the heap
# starts fresh), linked with the client library, the test support code and
# GoogleTest. Each discovered test is bounded in time and gets the extra
# test properties given (for example a set-up fixture it needs).
set(ZQ_TEST_TIMEOUT 120 CACHE STRING "Seconds each test may run")

function(zq_add_test_dir dir)
  cmake_parse_arguments(ARG "" "" "LIBS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    set(target ${dir}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE zqtestsupport zqclient ${ARG_LIBS}
                          GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
      ZQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZQ_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${target}
      TEST_PREFIX "${dir}."
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${ZQ_TEST_TIMEOUT} ${ARG_PROPERTIES})
  endforeach()
endfunction()
