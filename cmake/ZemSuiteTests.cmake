# Run by ctest before the tests (a TEST_INCLUDE_FILES script): registers one test per GoogleTest suite of a test
# binary, each running exactly the tests of that suite that the folder's filter chooses. Set by the caller:
# ZEM_SUITE_EXE, ZEM_SUITE_TARGET, ZEM_SUITE_FILTER (may be empty), ZEM_SUITE_LABELS, ZEM_SUITE_SPLIT (may be
# empty: "<suite>=<parts>" items, a suite run as that many processes named "<target>/<suite>/<i>of<parts>"),
# ZEM_SUITE_ENVIRONMENT (may be empty: "NAME=value" items set for every entry).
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

# One ctest test running the given gtest tests; `cost` orders the start on a clean clone.
function(zem_suite_test name tests cost)
    list(LENGTH tests count)
    list(JOIN tests ":" chosen)
    # Each test had 600 s alone; a suite gets as much per test, up to half an hour.
    math(EXPR timeout "600 * ${count}")
    if(timeout GREATER 1800)
        set(timeout 1800)
    endif()
    add_test("${ZEM_SUITE_TARGET}/${name}" "${ZEM_SUITE_EXE}" "--gtest_filter=${chosen}")
    set_tests_properties("${ZEM_SUITE_TARGET}/${name}" PROPERTIES TIMEOUT ${timeout} LABELS "${ZEM_SUITE_LABELS}"
        COST ${cost})
    if(ZEM_SUITE_ENVIRONMENT)
        set_tests_properties("${ZEM_SUITE_TARGET}/${name}" PROPERTIES ENVIRONMENT "${ZEM_SUITE_ENVIRONMENT}")
    endif()
endfunction()

foreach(suite IN LISTS suites)
    if(NOT tests_${suite})
        continue()
    endif()
    list(LENGTH tests_${suite} count)
    string(REGEX REPLACE "\\.$" "" name "${suite}")
    set(parts 1)
    foreach(item IN LISTS ZEM_SUITE_SPLIT)
        if(item MATCHES "^(.+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL name)
            set(parts ${CMAKE_MATCH_2})
        endif()
    endforeach()
    if(parts GREATER count)
        set(parts ${count})
    endif()
    # A clean clone has no timings of earlier runs: ctest starts the suites with the most tests first, so that a
    # long suite does not start last and keep the run waiting on one processor. The parts of a split suite keep
    # the whole suite's cost: they are the long ones.
    if(parts LESS_EQUAL 1)
        zem_suite_test("${name}" "${tests_${suite}}" ${count})
        continue()
    endif()
    foreach(part RANGE 1 ${parts})
        set(tests_${part} "")
    endforeach()
    set(index 0)
    foreach(test IN LISTS tests_${suite})
        math(EXPR part "${index} % ${parts} + 1")
        list(APPEND tests_${part} "${test}")
        math(EXPR index "${index} + 1")
    endforeach()
    foreach(part RANGE 1 ${parts})
        zem_suite_test("${name}/${part}of${parts}" "${tests_${part}}" ${count})
    endforeach()
endforeach()
