#!/usr/bin/env bash
# Builds the programs (not the test suites, which take several times as
# long), then runs each demo part in scripts/demo/ on the shipped sample data
# (in samples/), working on copies in build/demo/. Each command is printed as
# it runs, as it would be typed at the repository root; the files stay in
# build/demo/, so any printed line can be copied and run again.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
need_packages cmake g++ make libgtest-dev libgmock-dev xxd libssl-dev

cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target programs

# Paths relative to the repository root, where every part runs.
export DEMO_BIN=build
export DEMO_SAMPLES=samples
export DEMO_WORK=build/demo
rm -rf "$DEMO_WORK"
mkdir -p "$DEMO_WORK"

for part in scripts/demo/*.sh; do
  bash "$part"
done
