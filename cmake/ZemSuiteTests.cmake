# Run by ctest before the tests (a TEST_INCLUDE_FILES script): registers one test per GoogleTest suite of a test
# binary, each running exactly the tests of that suite that the folder's filter chooses. Set by the caller:
# ZEM_SUITE_EXE, ZEM_SUITE_TARGET, ZEM_SUITE_FILTER (may be empty), ZEM_SUITE_LABELS.
set(list_args --gtest_list_tests)
if(ZEM_SUITE_FILTER)
    list(APPEND list_args "--gtest_filter=${ZEM_SUITE_FILTER}")
endif()
execute_process(COMMAND "${ZEM_SUITE_EXE}" ${list_args}
    OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listed TIMEOUT 60)
if(NOT listed EQUAL 0)
    # A binary that cannot list its tests fails as a test, so that the run says so.
    add_test("${ZEM_SUITE_TARGET}_NOT_LISTED" "${ZEM_SUITE_EXE}" --gtest_list_tests)
    return()
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*" "" line "${line}")
    if(line MATCHES "^([^ ].*\\.)$")
        set(suite "${CMAKE_MATCH_1}")
        list(APPEND suites "${suite}")
        set(tests_${suite} "")
    elseif(line MATCHES "^  +([^ ]+)$" AND suite)
        list(APPEND tests_${suite} "${suite}${CMAKE_MATCH_1}")
    endif()
endforeach()

foreach(suite IN LISTS suites)
    if(NOT tests_${suite})
        continue()
    endif()
    list(LENGTH tests_${suite} count)
    list(JOIN tests_${suite} ":" chosen)
    string(REGEX REPLACE "\\.$" "" name "${suite}")
    # Each test had 600 s alone; a suite gets as much per test, up to half an hour.
    math(EXPR timeout "600 * ${count}")
    if(timeout GREATER 1800)
        set(timeout 1800)
    endif()
    add_test("${ZEM_SUITE_TARGET}/${name}" "${ZEM_SUITE_EXE}" "--gtest_filter=${chosen}")
    # A clean clone has no timings of earlier runs: ctest starts the suites with the most tests first, so that a
    # long suite does not start last and keep the run waiting on one processor.
    set_tests_properties("${ZEM_SUITE_TARGET}/${name}" PROPERTIES TIMEOUT ${timeout} LABELS "${ZEM_SUITE_LABELS}"
        COST ${count})
endforeach()
