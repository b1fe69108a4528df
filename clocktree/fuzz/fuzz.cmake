# libFuzzer targets of clocksummary (BOARD_TOOLS_FUZZ, clang only; see
# cmake/fuzz.cmake and scripts/fuzz.sh). Included at the end of
# clocktree/CMakeLists.txt, after summary.cmake.
if(NOT BOARD_TOOLS_FUZZ)
  return()
endif()
set(CLOCKTREE_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

add_executable(clocksummary_settings_fuzz ${CLOCKTREE_FUZZ_DIR}/clocksummary_settings_fuzz.cpp)
target_link_libraries(clocksummary_settings_fuzz PRIVATE clocksummary_core)
target_link_options(clocksummary_settings_fuzz PRIVATE -fsanitize=fuzzer)

# The snapshot reads through plain loads (register_io_hw), like the program,
# and is held against the reference model of the clock tree tests.
add_executable(clocksummary_snapshot_fuzz
  ${CLOCKTREE_FUZZ_DIR}/clocksummary_snapshot_fuzz.cpp
  ${CLOCKTREE_FUZZ_DIR}/../tests/reference_model.cpp
)
target_include_directories(clocksummary_snapshot_fuzz PRIVATE ${CLOCKTREE_FUZZ_DIR}/../tests)
target_link_libraries(clocksummary_snapshot_fuzz PRIVATE clocksummary_core clockmodel register_io_hw)
target_link_options(clocksummary_snapshot_fuzz PRIVATE -fsanitize=fuzzer)
