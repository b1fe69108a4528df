# libFuzzer targets (bootheader/fuzz, clocktree/fuzz), built by clang with
# AddressSanitizer and UndefinedBehaviorSanitizer. Everything in a fuzz build
# gets the sanitizers and libFuzzer's coverage hooks, so the libraries under
# test are instrumented too; only the fuzz targets link libFuzzer's main.
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DBOARD_TOOLS_FUZZ=ON -DBOARD_TOOLS_TESTS=OFF
# scripts/fuzz.sh builds and runs them.
option(BOARD_TOOLS_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(BOARD_TOOLS_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "BOARD_TOOLS_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
