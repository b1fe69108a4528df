#!/usr/bin/env bash
# Builds every target and runs every test.
#   scripts/test.sh              plain build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
# python3-jsonschema: the JSON outputs checked against their schemas;
# help2man: the man pages, which the build makes and cmake --install installs;
# libssl-dev: libcrypto, for bootinspect's offline signature check.
need_packages cmake g++ make cpp libgtest-dev libgmock-dev graphviz emscripten python3-jsonschema help2man libssl-dev

build=build
flags=()
if [[ "${1:-}" == "--sanitize" ]]; then
  build=build-asan
  flags+=(-DBOARD_TOOLS_SANITIZE=ON)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi

cmake -S . -B "$build" -DBOARD_TOOLS_WERROR=ON "${flags[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
