# clocksummary: prints the clock tree (rates, parents, gate states) from a
# CCM register snapshot, a register settings file or the live board.
# Included at the end of clocktree/CMakeLists.txt.
set(SUMMARY_DIR ${CMAKE_CURRENT_SOURCE_DIR}/summary)

# Register sources, formatters and the run, without a register seam or a
# boardio backend: the program links the real ones, the tests fakes.
add_library(clocksummary_core STATIC
  ${SUMMARY_DIR}/register_source.cpp
  ${SUMMARY_DIR}/clock_summary.cpp
  ${SUMMARY_DIR}/summary_run.cpp
)
target_include_directories(clocksummary_core PUBLIC ${SUMMARY_DIR})
target_link_libraries(clocksummary_core PUBLIC clockmodel)

if(BOARD_TOOLS_TESTS)
  # Files and formats, over in-memory register images.
  add_executable(clocksummary_tests
    ${SUMMARY_DIR}/tests/register_source_test.cpp
    ${SUMMARY_DIR}/tests/summary_formats_test.cpp
    ${SUMMARY_DIR}/tests/summary_test_support.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/reference_model.cpp
  )
  target_include_directories(clocksummary_tests PRIVATE ${SUMMARY_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(clocksummary_tests PRIVATE clocksummary_core clockmodel register_io_hw json_reader GTest::gtest_main)
  gtest_discover_tests(clocksummary_tests)

  # --live over a fake board and the recording register seam.
  add_executable(clocksummary_live_tests
    ${SUMMARY_DIR}/tests/summary_live_test.cpp
    ${SUMMARY_DIR}/tests/summary_test_support.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/reference_model.cpp
  )
  target_include_directories(clocksummary_live_tests PRIVATE ${SUMMARY_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(clocksummary_live_tests PRIVATE clocksummary_core clockmodel register_io_fake GTest::gtest_main)
  gtest_discover_tests(clocksummary_live_tests)

  # Measurement aid (scripts/measure-clocksummary.sh): counts the register
  # reads of a full summary of a snapshot, per format.
  add_executable(clocksummary-readcount ${SUMMARY_DIR}/tests/read_count.cpp)
  target_link_libraries(clocksummary-readcount PRIVATE clocksummary_core clockmodel register_io_fake)
endif()
