#!/usr/bin/env bash
# The clock explorer in real browsers: builds clock-explorer.html with
# Emscripten, and the tools the page is held against, then runs the browser
# tests (explorer/browser-tests) in Debian's Chromium and Firefox
# ESR, headless, with the page opened from file:// and the network off,
# through playwright-core from npm pointed at the installed browsers (no
# browser download; Firefox over WebDriver BiDi). Prints the page size and
# saves a screenshot at 1366x768 as build/clock-explorer.png. Builds in
# build/ of this checkout, as scripts/test.sh does. The time an edit takes
# is measured apart: scripts/measure/explorer-edits.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
echo "== Clock explorer: clock-explorer.html in headless Chromium and Firefox"
. scripts/lib/deps.sh

need_packages cmake g++ make libgtest-dev libgmock-dev emscripten chromium firefox-esr nodejs
command -v npm >/dev/null || need_packages npm

build=build
cmake -S . -B "$build" -DBOARD_TOOLS_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target clock-explorer clocksummary dcdcompile bootsmith bootinspect
page=$build/explorer/clock-explorer.html
if [[ ! -s $page ]]; then
  echo "clock-explorer.html was not built: emcmake not found?" >&2
  exit 1
fi

tests=explorer/browser-tests
(cd "$tests" && npm ci --no-audit --no-fund --loglevel=error)
EXPLORER_PAGE=$PWD/$page EXPLORER_TOOLS=$PWD/$build EXPLORER_SAMPLES=$PWD/samples \
  EXPLORER_SCREENSHOT=$PWD/$build/clock-explorer.png node --test "$tests/explorer.test.mjs"
