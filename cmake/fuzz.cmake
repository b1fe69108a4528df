# libFuzzer targets (*/fuzz/), built by clang with
# AddressSanitizer and UndefinedBehaviorSanitizer. Everything in a fuzz build
# gets the sanitizers and libFuzzer's coverage hooks, so the libraries under
# test are instrumented too; only the fuzz targets link libFuzzer's main.
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DBOARD_TOOLS_FUZZ=ON -DBOARD_TOOLS_TESTS=OFF
# scripts/ci/fuzz.sh builds and runs them.
option(BOARD_TOOLS_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(BOARD_TOOLS_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "BOARD_TOOLS_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# board_tools_fuzz_target(NAME LIBRARIES...): a libFuzzer target from
# NAME.cpp in the calling folder, linked with LIBRARIES and libFuzzer's main.
# Its seed corpus lives in corpus/NAME/ beside it, which is how
# scripts/ci/fuzz.sh finds the targets.
function(board_tools_fuzz_target name)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
