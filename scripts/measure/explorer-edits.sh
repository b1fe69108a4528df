#!/usr/bin/env bash
# Times the clock explorer page in Debian's Chromium and Firefox ESR,
# headless, from file://: an edit to the updated, laid-out view over 200
# edits (AHB, a uSDHC divider, a PLL field and a gate, in turn), as median,
# p95 and slowest, and the page's DOM nodes with the sample open. A
# measurement, not a test.
#
#   scripts/measure/explorer-edits.sh [build-dir] [edits] [chromium|firefox|chromium,firefox]
#
# Defaults: build/ (the page is built when missing), 200 edits, both browsers.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build}
edits=${2:-200}
browsers=${3:-chromium,firefox}
page=$build/explorer/clock-explorer.html
if [[ ! -s $page ]]; then
  cmake -S . -B "$build" >/dev/null
  cmake --build "$build" --target clock-explorer >/dev/null
fi
tests=explorer/browser-tests
[[ -d $tests/node_modules/playwright-core ]] || (cd "$tests" && npm ci --no-audit --no-fund --loglevel=error)
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
EXPLORER_PAGE=$PWD/$page EXPLORER_SAMPLES=$PWD/samples EXPLORER_EDITS=$edits EXPLORER_BROWSERS=$browsers \
  node "$tests/measure-edits.mjs"
