#!/usr/bin/env bash
# Times the whole pipeline (onsetra-cli) against one bare expat pass, the floor
# for a pipeline that reads its text once, and against one `xmllint --noout`
# parse, on one generated document.
#   scripts/bench-compare.sh [FACTS] [ROUNDS]     (defaults: 100000 facts, 11 rounds)
# Both builds of the tool run: the shipped one (the default preset, build/) and
# the bench preset's (build-bench/, Release). With BASELINE=/path/to/an/older/
# onsetra-cli that tool runs in the same rounds too, for a before-and-after
# comparison under the same load; INPUT=/path/to/a/document times that file
# instead of a generated one.
#
# Machine noise on a shared machine comes in phases longer than one run, so
# every program is run in a pair with a floor pass right beside it (the order
# of the two turns every round) and the ratio is taken pair by pair: the median
# of those ratios is the figure, not a ratio of medians, which lets a slow
# phase favour whichever program it happened to miss. Beside each time the
# script shows the processor time, the minor page faults, the peak resident
# set, and the instructions: from perf's counter where the machine has one,
# else from one run of each program under cachegrind after the rounds (slow;
# INSTRUCTIONS=0 leaves it out). The load average is printed before and after.
set -euo pipefail

facts=${1:-100000}
rounds=${2:-11}
root=$(cd "$(dirname "$0")/.." && pwd)
bench_build=$root/build-bench
shipped_build=$root/build

for tool in xmllint /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done

cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench -j2 >/dev/null
cmake --preset default >/dev/null
cmake --build "$shipped_build" --target onsetra-cli -j2 >/dev/null

input=${INPUT:-$bench_build/bench-input-$facts.xml}
if [ -z "${INPUT:-}" ]; then
  "$bench_build/bench/onsetra-generate-input" --facts "$facts" --seed 1 -o "$input"
fi
bytes=$(stat -c %s "$input")

declare -A command=(
  [shipped]="$shipped_build/onsetra-cli $input"
  [bench]="$bench_build/onsetra-cli $input"
  [xmllint]="xmllint --noout $input"
  [expat]="$bench_build/bench/onsetra-expat-passes $input"
)
names=(shipped bench)
if [ -n "${BASELINE:-}" ]; then
  command[baseline]="$BASELINE $input"
  names+=(baseline)
fi
names+=(xmllint)
floor=expat

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# perf's instruction counter, where the machine exposes one (virtual machines
# often do not).
counter=()
if command -v perf >/dev/null && perf stat -x, -e instructions -o "$work/probe" true 2>/dev/null &&
  ! grep -q 'not supported\|not counted' "$work/probe"; then
  counter=(perf stat -x "," -e instructions -o "$work/counted" --)
fi

declare -A times ratios cpu faults peak instructions
# Runs program NAME once and appends its figures; prints its wall time.
run_once() {
  local name=$1 start end
  start=$EPOCHREALTIME
  # shellcheck disable=SC2086  # the command line is split on purpose
  # A refusal or "no work required" is timed like a package.
  "${counter[@]}" /usr/bin/time -f '%M %R %U %S' -o "$work/time" ${command[$name]} >/dev/null \
    2>&1 || true
  end=$EPOCHREALTIME
  local kilobytes minor user system seconds
  # After "Command exited with non-zero status N" when it failed.
  read -r kilobytes minor user system < <(tail -n 1 "$work/time")
  seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }')
  times[$name]+="$seconds "
  cpu[$name]+="$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }') "
  faults[$name]+="$minor "
  if ((kilobytes > ${peak[$name]:-0})); then peak[$name]=$kilobytes; fi
  if ((${#counter[@]} > 0)); then
    instructions[$name]+="$(awk -F, '/instructions/ { print $1 }' "$work/counted") "
  fi
  last_seconds=$seconds
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((round = 1; round <= rounds; round++)); do
  for name in "${names[@]}"; do
    if ((round % 2)); then
      run_once "$name" && program=$last_seconds
      run_once "$floor" && base=$last_seconds
    else
      run_once "$floor" && base=$last_seconds
      run_once "$name" && program=$last_seconds
    fi
    ratios[$name]+="$(awk -v p="$program" -v f="$base" 'BEGIN { printf "%.4f", p / f }') "
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

median() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# One run of each program under cachegrind, when no counter ran with the rounds.
if ((${#counter[@]} == 0)) && [ "${INSTRUCTIONS:-1}" != 0 ] && command -v valgrind >/dev/null; then
  for name in "${names[@]}" "$floor"; do
    # shellcheck disable=SC2086
    valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null \
      ${command[$name]} >/dev/null 2>"$work/cachegrind"
    instructions[$name]=$(awk '/I *refs:/ { gsub(",", "", $4); print $4 }' "$work/cachegrind")
  done
fi

printf 'input: %s, %d bytes; %d rounds; load average %s before, %s after\n' \
  "$(basename "$input")" "$bytes" "$rounds" "$load_before" "$load_after"
printf '%-9s %9s %11s %9s %12s %9s %11s %14s\n' program wall_s "/ expat" cpu_s minor_faults \
  peak_MiB peak/input instructions
for name in "${names[@]}" "$floor"; do
  ratio='1'
  [ "$name" != "$floor" ] && ratio=$(median "${ratios[$name]}")
  counted=$(median "${instructions[$name]:-}")
  awk -v n="$name" -v t="$(median "${times[$name]}")" -v r="$ratio" \
    -v c="$(median "${cpu[$name]}")" -v f="$(median "${faults[$name]}")" -v k="${peak[$name]}" \
    -v b="$bytes" -v i="${counted:--}" 'BEGIN {
      printf "%-9s %9.3f %11.3f %9.2f %12d %9.1f %11.2f %14s\n", n, t, r, c, f, k / 1024, k * 1024 / b, i
    }'
done
echo "wall_s, cpu_s and minor_faults are medians; '/ expat' is the median of each round's ratio to"
echo "the floor pass run beside it; peak is the largest over the rounds."
