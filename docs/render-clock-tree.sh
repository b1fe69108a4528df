#!/usr/bin/env bash
# Draws the clock tree of the sample CCM register image with clocksummary and
# Graphviz: docs/clock-tree.svg, the picture in the README.
#   docs/render-clock-tree.sh [register-file] [output.svg]
# Defaults: samples/ccm-sample.bin and docs/clock-tree.svg; the program is
# built in build/ (or in $BUILD_DIR when that is set).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
need_packages cmake g++ make libgtest-dev libgmock-dev graphviz

registers=${1:-samples/ccm-sample.bin}
output=${2:-docs/clock-tree.svg}
build=${BUILD_DIR:-build}

cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target clocksummary >/dev/null
mkdir -p "$(dirname "$output")"
"$build/clocksummary/clocksummary" --format=dot "$registers" | dot -Tsvg -o "$output"
echo "wrote $output"
