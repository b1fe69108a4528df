# libFuzzer targets of the boot header tools (BOARD_TOOLS_FUZZ, clang only;
# see cmake/fuzz.cmake and scripts/fuzz.sh). Included at the end of
# bootheader/CMakeLists.txt.
if(NOT BOARD_TOOLS_FUZZ)
  return()
endif()
set(BOOTHEADER_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

function(bootheader_fuzz_target name)
  add_executable(${name} ${BOOTHEADER_FUZZ_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

bootheader_fuzz_target(bootsmith_fuzz bootsmith_run)
bootheader_fuzz_target(bootinspect_fuzz bootinspect_core)
bootheader_fuzz_target(dcdcompile_fuzz bootinspect_core)
bootheader_fuzz_target(dcd_roundtrip_fuzz bootinspect_core)
