#!/usr/bin/env bash
# The Release configuration, as a user builds it, with GCC and with clang and
# warnings as errors: every program and test program, then the tests. -O3
# inlines far more than the default build, and with it come warnings (GCC's
# -Wstringop-overflow) the default build never shows. About a minute per
# compiler on two idle cores; build-release-gcc/ and build-release-clang/
# are kept, so a later run only rebuilds what changed. The clock explorer page
# (Emscripten, its own Release build) is left to scripts/ci/explorer.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
echo "== Release builds: GCC and clang, warnings as errors"
. scripts/lib/deps.sh
. scripts/lib/check.sh
need_packages cmake make g++ clang libgtest-dev libgmock-dev libssl-dev

# release_build NAME CC CXX: configures, builds and tests build-release-NAME/.
release_build() {
  local build=build-release-$1
  CC=$2 CXX=$3 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBOARD_TOOLS_WERROR=ON \
    -DBOARD_TOOLS_EXPLORER=OFF >/dev/null &&
    cmake --build "$build" -j"$(nproc)" >"$build/ci.log" 2>&1 &&
    ctest --test-dir "$build" -j"$(nproc)" >>"$build/ci.log" 2>&1 ||
    { tail -n 40 "$build/ci.log"; return 1; }
}

check "Release build and tests with GCC" release_build gcc gcc g++
check "Release build and tests with clang" release_build clang clang clang++
check_summary release
