#!/usr/bin/env bash
# What refusing a hostile input costs onsetra-cli: the peak memory while it
# refuses an endless input (/dev/zero and an endless pipe) at the default
# limit, and the time to refuse a sparse file of 1 TiB, for the whole process
# (start-up included). With --large MB it also runs one generated input of
# about MB megabytes through the whole pipeline and reports its time and peak,
# the figures the default limit was chosen by.
#   scripts/bench-refusals.sh [--large MB] [ROUNDS]     (default: 21 rounds)
# Uses build/ (make build) for the tool and build/bench/ for the generator.
set -euo pipefail

large=0
if [ "${1:-}" = "--large" ]; then
  large=$2
  shift 2
fi
rounds=${1:-21}
root=$(cd "$(dirname "$0")/.." && pwd)
cli=$root/build/onsetra-cli
[ -x "$cli" ] || { echo "build the tool first: make build" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "missing /usr/bin/time: run scripts/install-deps.sh" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Peak resident set in KiB, as /usr/bin/time sees it.
peak_of() { /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1 || true; cat "$work/peak" | tail -1; }
echo "endless /dev/zero: peak $(($(peak_of "$cli" /dev/zero) / 1024)) MiB"
/usr/bin/time -f %M -o "$work/peak" sh -c "yes '<a>' | \"$cli\" -" >/dev/null 2>&1 || true
echo "endless pipe (yes | onsetra-cli -), the pipeline's shell included: peak $(($(tail -1 "$work/peak") / 1024)) MiB"

truncate -s 1T "$work/sparse.xml"
for ((round = 1; round <= rounds; round++)); do
  start=$(date +%s%N)
  "$cli" "$work/sparse.xml" 2>/dev/null || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
done >"$work/times"
echo "sparse 1 TiB file refused: median $(median <"$work/times") us over $rounds runs, whole process"
# From opening the file to the exit, start-up left out; strace's own stops make
# this an upper bound.
if command -v strace >/dev/null; then
  for ((round = 1; round <= rounds; round++)); do
    strace -ttt -e trace=openat,exit_group -o "$work/trace" "$cli" "$work/sparse.xml" 2>/dev/null || true
    awk '/sparse.xml/ { open = $1 } /exit_group/ { printf "%d\n", ($1 - open) * 1000000 }' "$work/trace"
  done >"$work/times"
  echo "  of which opening the file to exiting: median $(median <"$work/times") us (under strace)"
fi
for ((round = 1; round <= rounds; round++)); do
  start=$(date +%s%N)
  "$cli" --version >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
done >"$work/times"
echo "for comparison, onsetra-cli --version: median $(median <"$work/times") us"

if [ "$large" -gt 0 ]; then
  "$root/build/bench/onsetra-generate-input" --facts $((large * 1000000 / 306)) --seed 1 \
    -o "$work/large.xml"
  bytes=$(stat -c %s "$work/large.xml")
  /usr/bin/time -f "%e %M" -o "$work/large" "$cli" --continue --max-input 2047 "$work/large.xml" \
    >/dev/null 2>&1 || true
  read -r seconds kib <"$work/large"
  echo "input of $((bytes / 1048576)) MiB through the pipeline: $seconds s, peak $((kib / 1024)) MiB"
fi
