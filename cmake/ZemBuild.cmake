# Build settings shared by every folder, and the helpers each folder's CMakeLists.txt uses.

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1")
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1")

find_program(ZEM_CCACHE ccache)
if(ZEM_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${ZEM_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${ZEM_CCACHE})
endif()

# The interpreter of the build's generators and seed scripts, found before any folder's rules name it.
find_program(ZEM_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ZEM_PYTHON3)
    find_program(ZEM_PYTHON3 NAMES python3 REQUIRED)
endif()

# A faster linker when one is installed.
find_program(ZEM_MOLD mold)
find_program(ZEM_LLD ld.lld)
if(ZEM_MOLD)
    add_link_options(-fuse-ld=mold)
elseif(ZEM_LLD)
    add_link_options(-fuse-ld=lld)
endif()

option(ZEM_UNITY "Unity builds of the libraries" ON)
# Sources per unity batch. Most of a batch's time is reading the same headers (Qt, GoogleTest, the entity and
# table headers) again: two batches of 8 joined cost about three quarters of the two (device tests 45 s -> 35 s
# of processor time, zem_ui 39 -> 28, zem_tables 18 -> 11). Larger batches build less in parallel on many cores,
# and join sources whose file-local names must then differ.
set(ZEM_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch")
set(ZEM_SANITIZE "" CACHE STRING "Sanitizer to build with: thread, address or empty")
option(ZEM_FUZZ "Build the libFuzzer targets (clang, with ZEM_SANITIZE=address)" OFF)

add_compile_options(-Wall -Wextra)
if(ZEM_SANITIZE)
    add_compile_options(-fsanitize=${ZEM_SANITIZE} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${ZEM_SANITIZE})
    add_compile_definitions(ZEM_SANITIZE_${ZEM_SANITIZE})
endif()
if(ZEM_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "ZEM_FUZZ needs clang (use the fuzz preset)")
    endif()
    # The fuzz build also runs its folders' tests: undefined behaviour fails them as it fails a fuzzer.
    add_compile_options(-fsanitize=undefined -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=undefined)
endif()
# The longest input a fuzz target is given unless it says otherwise: room for the largest replies the readers
# take apart (an XML reply of 490 KB costs the parse more than any smaller one).
set(ZEM_FUZZ_MAX_LEN 1048576)

find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
include(GoogleTest)

set(ZEM_SOURCE_ROOT ${PROJECT_SOURCE_DIR})

# zem_library(<target> [DEPS targets...] [PRIVATE_DEPS targets...] [SUBDIRS subfolders...])
# One static library of every .cpp and .c in the calling folder and of every .cpp in the listed subfolders.
# Headers are included as "folder/File.h" relative to src/.
function(zem_library target)
    cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS;SUBDIRS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    foreach(sub IN LISTS A_SUBDIRS)
        file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
        list(APPEND srcs ${more})
    endforeach()
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${ZEM_SOURCE_ROOT}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC ${A_DEPS} Threads::Threads PRIVATE ${A_PRIVATE_DEPS})
    if(ZEM_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZEM_UNITY_BATCH_SIZE})
    endif()
    if(ZEM_FUZZ)
        # The fuzz build's libraries carry the fuzzer's coverage feedback, so that a target sees the code it calls in
        # them, not only the sources it compiles itself; the fuzzer's runtime comes with the targets (in the tests the
        # sanitizer's runtime answers the feedback's calls).
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
endfunction()

# A sanitizer build may run only some tests of a folder (its threaded ones under ThreadSanitizer):
# items "<folder>=<gtest filter>".
set(ZEM_TEST_FILTERS "" CACHE STRING "Per-folder GoogleTest filters: folder=filter items")
# ... and compile only some of its test files, so that it does not build what it does not run: items
# "<folder>=<regular expression>" matched against the names of the folder's tests/*.cpp without extension.
set(ZEM_TEST_SOURCES "" CACHE STRING "Per-folder test file choices: folder=regex items")
# ... and start one process per GoogleTest suite instead of one per test in some folders: under a sanitizer each
# process start costs about half a second of processor time, which over every test of a tree is minutes on a
# 2-core machine. The folders' tests must pass when run together, suite by suite.
set(ZEM_TEST_PER_SUITE "" CACHE STRING "Folders whose tests run one process per GoogleTest suite")

# zem_tests(<target> [DEPS targets...] [LABELS labels...] [SPLIT <suite>=<parts>...])
# One GoogleTest binary of every .cpp in the calling folder's tests/ subfolder, registered with CTest
# test by test so that ctest -j runs them in parallel. In a ZEM_TEST_PER_SUITE folder, a SPLIT suite runs as
# that many processes (its tests dealt out in turn): a suite of tests that take seconds each would otherwise
# keep one processor busy for a minute at the end of a run.
function(zem_tests target)
    cmake_parse_arguments(A "" "" "DEPS;LABELS;SPLIT" ${ARGN})
    # A sanitizer build compiles the libraries its folders need but only the tests it is for.
    get_filename_component(folder_name ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    if(ZEM_TEST_FOLDERS AND NOT folder_name IN_LIST ZEM_TEST_FOLDERS)
        return()
    endif()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    foreach(item IN LISTS ZEM_TEST_SOURCES)
        if(item MATCHES "^${folder_name}=(.+)$")
            set(pattern "${CMAKE_MATCH_1}")
            set(chosen "")
            foreach(src IN LISTS srcs)
                get_filename_component(stem ${src} NAME_WE)
                if(stem MATCHES "^(${pattern})$")
                    list(APPEND chosen ${src})
                endif()
            endforeach()
            set(srcs ${chosen})
        endif()
    endforeach()
    if(NOT srcs)
        return()
    endif()
    add_executable(${target} ${srcs})
    target_link_libraries(${target} PRIVATE ${A_DEPS} zem_testsupport GTest::gtest GTest::gmock)
    if(ZEM_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZEM_UNITY_BATCH_SIZE})
    endif()
    zem_test_entries(${target} FOLDER ${folder_name} LABELS ${A_LABELS} SPLIT ${A_SPLIT})
endfunction()

# zem_test_entries(<target> FOLDER <folder> [LABELS labels...] [SPLIT <suite>=<parts>...] [ENVIRONMENT vars...])
# Registers a GoogleTest binary's tests with CTest: one entry per test, or per suite in a ZEM_TEST_PER_SUITE
# folder, with the folder's ZEM_TEST_FILTERS filter.
function(zem_test_entries target)
    cmake_parse_arguments(A "" "FOLDER" "LABELS;SPLIT;ENVIRONMENT" ${ARGN})
    set(filter "")
    set(filter_value "")
    foreach(item IN LISTS ZEM_TEST_FILTERS)
        if(item MATCHES "^${A_FOLDER}=(.+)$")
            set(filter_value "${CMAKE_MATCH_1}")
            set(filter TEST_FILTER "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    if(A_FOLDER IN_LIST ZEM_TEST_PER_SUITE)
        set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
        file(GENERATE OUTPUT ${include_file} CONTENT
"set(ZEM_SUITE_EXE [==[$<TARGET_FILE:${target}>]==])
set(ZEM_SUITE_TARGET [==[${target}]==])
set(ZEM_SUITE_FILTER [==[${filter_value}]==])
set(ZEM_SUITE_LABELS [==[${A_LABELS}]==])
set(ZEM_SUITE_SPLIT [==[${A_SPLIT}]==])
set(ZEM_SUITE_ENVIRONMENT [==[${A_ENVIRONMENT}]==])
include([==[${ZEM_SOURCE_ROOT}/cmake/ZemSuiteTests.cmake]==])
")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
        return()
    endif()
    set(properties TIMEOUT 600 LABELS "${A_LABELS}")
    if(A_ENVIRONMENT)
        list(APPEND properties ENVIRONMENT "${A_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        ${filter}
        PROPERTIES ${properties})
endfunction()

# zem_fuzzer(<target> SOURCES files... [DEPS targets...] [SEEDS script.py] [MAX_LEN bytes])
# A libFuzzer target, built only in the fuzz build (ZEM_FUZZ). scripts/fuzz.sh runs every target
# whose name ends in _fuzzer for a bounded time. SEEDS: a Python script that writes the target's seed inputs
# into the folder it is given, "<target>.seeds" beside the target, which fuzz.sh hands the target with its corpus.
# MAX_LEN: the longest input (ZEM_FUZZ_MAX_LEN unless given), in "<target>.max_len" beside the target for fuzz.sh.
function(zem_fuzzer target)
    if(NOT ZEM_FUZZ)
        return()
    endif()
    cmake_parse_arguments(A "" "SEEDS;MAX_LEN" "SOURCES;DEPS" ${ARGN})
    add_executable(${target} ${A_SOURCES})
    target_link_libraries(${target} PRIVATE ${A_DEPS})
    if(NOT A_MAX_LEN)
        set(A_MAX_LEN ${ZEM_FUZZ_MAX_LEN})
    endif()
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}.max_len "${A_MAX_LEN}\n")
    if(A_SEEDS)
        set(seeds ${CMAKE_CURRENT_BINARY_DIR}/${target}.seeds)
        add_custom_command(OUTPUT ${seeds}.stamp
            COMMAND ${CMAKE_COMMAND} -E rm -rf ${seeds}
            COMMAND ${ZEM_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/${A_SEEDS} ${seeds}
            COMMAND ${CMAKE_COMMAND} -E touch ${seeds}.stamp
            DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_SEEDS}
            COMMENT "Making the seeds of ${target}")
        add_custom_target(${target}_seeds DEPENDS ${seeds}.stamp)
        add_dependencies(${target} ${target}_seeds)
    endif()
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    # A fuzz target compiles its parsers' sources again with the fuzzer's instrumentation: in one batch, so the
    # headers they share are read once.
    if(ZEM_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZEM_UNITY_BATCH_SIZE})
    endif()
endfunction()

# Test code is compiled for a quick build rather than a quick run: the code under test stays at -O2 in its
# libraries, and the tests' own code (assertions, fixtures, fakes) runs for a tiny share of a test's time. The
# sanitizers instrument it all the same. Measured on one test unity batch: gcc -O2 17 s, -Og 12 s (under
# ThreadSanitizer 28 s, 14 s); clang with AddressSanitizer and UBSan -O2 43 s, -O1 39 s, -O0 19 s.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(zem_test_optimize_default -O0)
else()
    set(zem_test_optimize_default -Og)
endif()
set(ZEM_TEST_OPTIMIZE ${zem_test_optimize_default} CACHE STRING "Optimisation of the tests' own code")

# Precompiled headers: with clang, a test binary of two unity batches or more gets GoogleTest's headers
# precompiled (24 MB, read back in a fraction of the 3-6 s the headers cost each batch). Not with gcc: its
# precompiled headers are 150 MB, and a batch of Qt code read no faster with one (zem_ui: 18.5 s with, 17.4
# without; zem_display_qt 13.6 with, 12.4 without), nor a test batch with GoogleTest's.
option(ZEM_PCH "Precompiled GoogleTest headers for the test binaries (clang only)" ON)
# ccache reuses objects built with a precompiled header only when told to be sloppy about macros and time macros
# (no source here uses __DATE__ or __TIME__).
if(ZEM_CCACHE)
    set(ZEM_CCACHE_PCH_LAUNCHER /usr/bin/env CCACHE_SLOPPINESS=pch_defines,time_macros ${ZEM_CCACHE})
endif()

# Called once at the end of the top-level CMakeLists.txt: settles the build settings of the test binaries of every
# folder, including those that make their test binaries themselves.
function(zem_finish_targets)
    set(dirs ${CMAKE_SOURCE_DIR})
    set(targets "")
    while(dirs)
        list(POP_FRONT dirs d)
        get_property(sub DIRECTORY ${d} PROPERTY SUBDIRECTORIES)
        list(APPEND dirs ${sub})
        if(d MATCHES "^${ZEM_SOURCE_ROOT}/bench")
            continue()  # benchmarks measure code as it ships
        endif()
        get_property(here DIRECTORY ${d} PROPERTY BUILDSYSTEM_TARGETS)
        list(APPEND targets ${here})
    endwhile()
    foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        get_target_property(libs ${t} LINK_LIBRARIES)
        if(NOT type STREQUAL "EXECUTABLE" OR NOT "GTest::gtest" IN_LIST libs)
            # A checking build (ZEM_FOLDERS) is for its tests and fuzz targets: a library or program that none
            # of them links or depends on is not built by default (the fuzz build's watchdog and audio
            # libraries, the probes of tests it does not build).
            if(ZEM_FOLDERS AND type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$"
               AND NOT t MATCHES "_fuzzer$")
                set_target_properties(${t} PROPERTIES EXCLUDE_FROM_ALL ON)
            endif()
            continue()
        endif()
        target_compile_options(${t} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${ZEM_TEST_OPTIMIZE}>)
        get_target_property(srcs ${t} SOURCES)
        list(FILTER srcs INCLUDE REGEX "\\.cpp$")
        list(LENGTH srcs count)
        get_target_property(own_pch ${t} PRECOMPILE_HEADERS)
        if(NOT ZEM_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR own_pch OR count LESS 9)
            continue()
        endif()
        target_precompile_headers(${t} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>
                                               $<$<COMPILE_LANGUAGE:CXX>:<gmock/gmock.h$<ANGLE-R>>)
        if(ZEM_CCACHE_PCH_LAUNCHER)
            set_target_properties(${t} PROPERTIES CXX_COMPILER_LAUNCHER "${ZEM_CCACHE_PCH_LAUNCHER}")
        endif()
    endforeach()
endfunction()
