#!/usr/bin/env bash
# Builds the programs (not the test suites, which take several times as
# long), then runs each demo part in scripts/demo/ on the shipped sample data
# (in samples/), working on copies in a scratch folder.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
need_packages cmake g++ make libgtest-dev libgmock-dev xxd

cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target programs

export DEMO_BIN="$PWD/build"
export DEMO_SAMPLES="$PWD/samples"
DEMO_WORK="$(mktemp -d)"
export DEMO_WORK
trap 'rm -rf "$DEMO_WORK"' EXIT

for part in scripts/demo/*.sh; do
  bash "$part"
done
