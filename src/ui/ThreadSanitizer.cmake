# The ThreadSanitizer build of this folder: the window-message hub that worker threads post to, the edit
# formats that threads share, and the work beside the user-interface thread (the answers of work to their
# owners, over that thread's call queue of the display library), with their threaded tests.
add_library(zem_ui STATIC windows/WMManager.cpp controls/CustomEdit.cpp controls/FontSpec.cpp
                          windows/UiThreadRunner.cpp)
target_include_directories(zem_ui PUBLIC ${ZEM_SOURCE_ROOT}/src ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(zem_ui PUBLIC zem_core zem_display_qt Qt6::Widgets Threads::Threads)
set_target_properties(zem_ui PROPERTIES AUTOMOC ON)

get_filename_component(folder_name ${CMAKE_CURRENT_SOURCE_DIR} NAME)
if(NOT ZEM_TEST_FOLDERS OR folder_name IN_LIST ZEM_TEST_FOLDERS)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    add_executable(ui_hub_tests tests/WMManagerTest.cpp tests/FormatThreadsTest.cpp tests/GuiCallQueueTest.cpp
                                tests/UiThreadRunnerTest.cpp tests/Heartbeat.cpp tests/QtTestEnvironment.cpp)
    target_link_libraries(ui_hub_tests PRIVATE zem_ui Qt6::Test zem_testsupport GTest::gtest GTest::gmock)
    zem_test_entries(ui_hub_tests FOLDER ${folder_name} LABELS ui ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
