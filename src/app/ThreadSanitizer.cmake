# The ThreadSanitizer build of this folder: the queue through which worker threads hand calls to the window
# thread, with its threaded tests.
get_filename_component(folder_name ${CMAKE_CURRENT_SOURCE_DIR} NAME)
if(NOT ZEM_TEST_FOLDERS OR folder_name IN_LIST ZEM_TEST_FOLDERS)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    add_executable(app_queue_tests tests/GuiCallQueueTest.cpp GuiCallQueue.cpp
                                   ${ZEM_SOURCE_ROOT}/src/ui/tests/QtTestEnvironment.cpp)
    target_include_directories(app_queue_tests PRIVATE ${ZEM_SOURCE_ROOT}/src ${ZEM_SOURCE_ROOT}/src/ui/tests)
    target_link_libraries(app_queue_tests PRIVATE zem_core Qt6::Widgets Qt6::Test zem_testsupport
        GTest::gtest GTest::gmock)
    set_target_properties(app_queue_tests PROPERTIES AUTOMOC ON)
    zem_test_entries(app_queue_tests FOLDER ${folder_name} LABELS app ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
