#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on, in build-fuzz/) and runs each one for a
# bounded time, starting from a scratch copy of its seed corpus (the
# committed corpus is never changed). Exits non-zero when any target finds a
# crash, a sanitizer report, a hang or a broken invariant; the input that
# found it is kept in build-fuzz/findings/<target>/ (reproduce with
# the target program in build-fuzz/ and that file). Every libFuzzer run here,
# the coverage reads and merges of --long too, writes what it finds there
# (-artifact_prefix), never into the checkout. A fixed finding goes into its
# target's corpus beside a unit test of the case.
#   FUZZ_SECONDS  time per target (default 60)
#   FUZZ_JOBS     targets run at the same time (default: the number of cores)
#   FUZZ_TIMEOUT  seconds one input may take before it counts as a hang
#                 (default 10; 120 with --long, whose runs share a busy machine)
#
#   scripts/ci/fuzz.sh --long SECONDS
# runs each target for SECONDS instead and then merges the inputs that add
# coverage into the committed corpus (libFuzzer -merge=1, inputs of at most
# FUZZ_MERGE_MAX_LEN bytes, default 8192), printing the corpus coverage
# before and after; commit the grown corpora afterwards.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
# libclang-rt-dev (libclang-rt-14-dev on Debian 12) holds libFuzzer and the
# sanitizer runtimes of the default clang.
need_packages cmake make clang libclang-rt-dev libssl-dev

seconds=${FUZZ_SECONDS:-60}
long=0
if [[ ${1:-} == --long ]]; then
  long=1
  seconds=${2:?"usage: scripts/ci/fuzz.sh [--long SECONDS]"}
fi
timeout=${FUZZ_TIMEOUT:-$((long ? 120 : 10))}
merge_max_len=${FUZZ_MERGE_MAX_LEN:-8192}
jobs=${FUZZ_JOBS:-$(nproc)}
build=build-fuzz

# Every folder */fuzz/corpus/<target>/ is the seed corpus of the fuzz target
# of that name, built from */fuzz/<target>.cpp.
mapfile -t corpora < <(find . -path ./build\* -prune -o -type d -path '*/fuzz/corpus/*' -prune -print | sed 's|^\./||' | sort)
names=()
for seeds in "${corpora[@]}"; do names+=("$(basename "$seeds")"); done

CC=clang CXX=clang++ cmake -S . -B "$build" -DBOARD_TOOLS_FUZZ=ON -DBOARD_TOOLS_TESTS=OFF -DBOARD_TOOLS_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${names[@]}"

# The built program of a target, wherever its folder put it.
target_program() {
  find "$build" -type f -name "$1" -perm -u+x -not -path '*/CMakeFiles/*' | head -n 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
rm -rf "$build/findings"

# Runs one target; its log goes to $scratch/<name>.log.
run_target() {
  local seeds=$1 name
  name=$(basename "$seeds")
  mkdir -p "$scratch/$name" "$build/findings/$name"
  cp -R "$seeds/." "$scratch/$name/"
  "$(target_program "$name")" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name/" "$scratch/$name" >"$scratch/$name.log" 2>&1
}

echo "== fuzzing: ${#names[@]} targets, ${seconds} s each, ${jobs} at a time"
running=()
for seeds in "${corpora[@]}"; do
  run_target "$seeds" &
  running+=($!)
  if ((${#running[@]} >= jobs)); then
    wait "${running[0]}" || true
    running=("${running[@]:1}")
  fi
done
for pid in "${running[@]}"; do wait "$pid" || true; done

failed=0
for name in "${names[@]}"; do
  log=$scratch/$name.log
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  cov=$(sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\).*/cov \1, ft \2/p' <<<"$done_line")
  findings=$(find "$build/findings/$name" -type f | wc -l)
  if [[ -z $done_line || $findings -gt 0 ]]; then
    failed=1
    echo "FAIL: $name (${runs:-?} runs): finding in $build/findings/$name/"
    grep -E 'ERROR|broken|runtime error|SUMMARY' "$log" | head -5 || true
  else
    echo "PASS: $name: $runs runs, $cov"
  fi
done

# Coverage of a corpus folder alone: the target reads it once and stops.
corpus_coverage() {
  "$(target_program "$1")" -runs=0 -artifact_prefix="$build/findings/$1/" "$2" 2>&1 | sed -n 's/.*INITED cov: \([0-9]*\) ft: \([0-9]*\).*/cov \1, ft \2/p' | tail -1
}

if ((long)); then
  echo "== merging new coverage into the committed corpora (inputs up to $merge_max_len bytes)"
  for seeds in "${corpora[@]}"; do
    name=$(basename "$seeds")
    if [[ -n $(find "$build/findings/$name" -type f) ]]; then
      echo "$name: not merged, it has a finding"
      continue
    fi
    before=$(corpus_coverage "$name" "$seeds")
    files_before=$(find "$seeds" -type f | wc -l)
    "$(target_program "$name")" -merge=1 -max_len="$merge_max_len" -artifact_prefix="$build/findings/$name/" \
      "$seeds" "$scratch/$name" \
      >"$scratch/$name.merge.log" 2>&1
    echo "$name: corpus $files_before -> $(find "$seeds" -type f | wc -l) inputs;" \
      "$before -> $(corpus_coverage "$name" "$seeds")"
  done
fi
exit "$failed"
