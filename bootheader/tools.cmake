# bootinspect (decode and verify a boot header) and dcdcompile (text DCD to
# the binary DCD file bootsmith takes, and back), over the layout library.
# Included from bootheader/CMakeLists.txt after the bootheader library.
set(BOOTHEADER_TOOLS_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(bootinspect_core STATIC
  ${BOOTHEADER_TOOLS_DIR}/boot_inspect.cpp
  ${BOOTHEADER_TOOLS_DIR}/dcd_text.cpp
)
target_link_libraries(bootinspect_core PUBLIC bootheader)

add_executable(bootinspect ${BOOTHEADER_TOOLS_DIR}/bootinspect_main.cpp)
target_link_libraries(bootinspect PRIVATE bootinspect_core)
target_compile_definitions(bootinspect PRIVATE _FILE_OFFSET_BITS=64)

add_executable(dcdcompile ${BOOTHEADER_TOOLS_DIR}/dcdcompile_main.cpp)
target_link_libraries(dcdcompile PRIVATE bootinspect_core)

if(BOARD_TOOLS_TESTS)
  add_executable(bootinspect_tests
    ${BOOTHEADER_TOOLS_DIR}/tests/boot_inspect_test.cpp
    ${BOOTHEADER_TOOLS_DIR}/tests/dcd_text_test.cpp
  )
  target_link_libraries(bootinspect_tests PRIVATE bootinspect_core GTest::gtest_main)
  gtest_discover_tests(bootinspect_tests TEST_PREFIX "bootinspect.")

  # Runs the built programs (bootsmith, dcdcompile, bootinspect) on files in
  # a scratch folder.
  add_executable(bootinspect_cli_tests ${BOOTHEADER_TOOLS_DIR}/tests/inspect_cli_test.cpp)
  target_link_libraries(bootinspect_cli_tests PRIVATE json_reader GTest::gtest_main)
  target_compile_definitions(bootinspect_cli_tests PRIVATE
    BOOTINSPECT_EXE="$<TARGET_FILE:bootinspect>"
    DCDCOMPILE_EXE="$<TARGET_FILE:dcdcompile>"
    BOOTSMITH_EXE_PATH="$<TARGET_FILE:bootsmith>"
    SAMPLES_DIR="${CMAKE_SOURCE_DIR}/samples")
  add_dependencies(bootinspect_cli_tests bootinspect dcdcompile bootsmith)
  gtest_discover_tests(bootinspect_cli_tests TEST_PREFIX "bootinspect.")
endif()
