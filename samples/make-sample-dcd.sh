#!/usr/bin/env bash
# Rebuilds samples/sample.dcd from samples/sample-dcd.txt: each
# "DATA 4 <address> <value>" line becomes 8 bytes, address then value, both
# big-endian; '#' starts a comment.
set -euo pipefail
cd "$(dirname "$0")"
while read -r line; do
  line="${line%%#*}"
  [[ -z "${line//[[:space:]]/}" ]] && continue
  read -r command width address value <<<"$line"
  if [[ "$command" != DATA || "$width" != 4 ]]; then
    echo "sample-dcd.txt: unsupported line: $line" >&2
    exit 1
  fi
  printf '%08X%08X' "$((address))" "$((value))"
done <sample-dcd.txt | xxd -r -p >sample.dcd
echo "samples/sample.dcd: $(wc -c <sample.dcd) bytes"
