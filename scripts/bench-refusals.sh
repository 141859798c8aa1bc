#!/usr/bin/env bash
# What refusing a hostile input costs onsetra-cli: the peak memory while it
# refuses an endless input (/dev/zero and an endless pipe) at the default
# limit, and the time to refuse a sparse file of 1 TiB, for the whole process
# (start-up included). With --large MB it also runs one generated input of
# about MB megabytes through the whole pipeline and reports its time and peak,
# the figures the default limit was chosen by.
#   scripts/bench-refusals.sh [--large MB] [ROUNDS]     (default: 21 rounds)
# Uses build/ (make build) for the tool; --large builds the `bench` preset
# (build-bench/) for the generator.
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

# What /usr/bin/time reports in FORMAT for "$@", whose output and status are
# ignored.
time_report() {
  local format=$1
  shift
  /usr/bin/time -f "$format" -o "$work/time" "$@" >/dev/null 2>&1 || true
  # After "Command exited with non-zero status N" when it failed.
  tail -n 1 "$work/time"
}
# Peak resident set in KiB, as /usr/bin/time sees it.
peak_of() { time_report %M "$@"; }

# The median over the rounds of the figure MEASURE prints for each run.
#   median_of_rounds MEASURE ARGS...
median_of_rounds() {
  for ((round = 1; round <= rounds; round++)); do "$@"; done | median
}
# Microseconds "$@" takes, whole process, its output and status ignored.
elapsed_us() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
# Microseconds from opening FILE to the exit of "$@", as strace sees them.
open_to_exit_us() {
  local file=$1
  shift
  strace -ttt -e trace=openat,exit_group -o "$work/trace" "$@" 2>/dev/null || true
  awk -v file="$file" 'index($0, file) { open = $1 } /exit_group/ { printf "%d\n", ($1 - open) * 1000000 }' \
    "$work/trace"
}

echo "endless /dev/zero: peak $(($(peak_of "$cli" /dev/zero) / 1024)) MiB"
echo "endless pipe (yes | onsetra-cli -), the pipeline's shell included: peak" \
  "$(($(peak_of sh -c "yes '<a>' | \"$cli\" -") / 1024)) MiB"

truncate -s 1T "$work/sparse.xml"
echo "sparse 1 TiB file refused: median $(median_of_rounds elapsed_us "$cli" "$work/sparse.xml")" \
  "us over $rounds runs, whole process"
# From opening the file to the exit, start-up left out; strace's own stops make
# this an upper bound.
if command -v strace >/dev/null; then
  echo "  of which opening the file to exiting:" \
    "median $(median_of_rounds open_to_exit_us "$work/sparse.xml" "$cli" "$work/sparse.xml") us (under strace)"
fi
echo "for comparison, onsetra-cli --version: median $(median_of_rounds elapsed_us "$cli" --version) us"

if [ "$large" -gt 0 ]; then
  (cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench -j2 >/dev/null)
  "$root/build-bench/bench/onsetra-generate-input" --facts $((large * 1000000 / 306)) --seed 1 \
    -o "$work/large.xml"
  bytes=$(stat -c %s "$work/large.xml")
  read -r seconds kib < <(time_report "%e %M" "$cli" --continue --max-input 2047 "$work/large.xml")
  echo "input of $((bytes / 1048576)) MiB through the pipeline: $seconds s, peak $((kib / 1024)) MiB"
fi
