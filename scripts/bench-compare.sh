#!/usr/bin/env bash
# Times the whole pipeline (onsetra-cli) against one `xmllint --noout` parse and
# against one bare expat pass (the floor for a pipeline that reads its text
# once), on one generated document, alternating the three in every round so
# that machine noise hits them alike. Prints the medians, their ratios and each
# program's peak memory.
#   scripts/bench-compare.sh [FACTS] [ROUNDS]     (defaults: 100000 facts, 7 rounds)
# With BASELINE=/path/to/an/older/onsetra-cli the older tool runs in the same
# rounds, for a before-and-after comparison under the same load.
# Builds the `bench` preset (build-bench/, Release) first; the document lands
# in build-bench/.
set -euo pipefail

facts=${1:-100000}
rounds=${2:-7}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench

for tool in xmllint /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done

cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench -j2 >/dev/null

input=$build/bench-input-$facts.xml
"$build/bench/onsetra-generate-input" --facts "$facts" --seed 1 -o "$input"
bytes=$(stat -c %s "$input")

declare -A command=(
  [onsetra-cli]="$build/onsetra-cli $input"
  [xmllint]="xmllint --noout $input"
  [expat]="$build/bench/onsetra-expat-passes $input"
)
names=(onsetra-cli xmllint expat)
if [ -n "${BASELINE:-}" ]; then
  command[baseline]="$BASELINE $input"
  names+=(baseline)
fi
declare -A times peak
measure=$(mktemp)
trap 'rm -f "$measure"' EXIT

for ((round = 1; round <= rounds; round++)); do
  for name in "${names[@]}"; do
    # shellcheck disable=SC2086  # the command line is split on purpose
    /usr/bin/time -f '%e %M' -o "$measure" ${command[$name]} >/dev/null
    read -r seconds kilobytes <"$measure"
    times[$name]+="$seconds "
    if ((kilobytes > ${peak[$name]:-0})); then peak[$name]=$kilobytes; fi
  done
done

median() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
declare -A med
for name in "${names[@]}"; do med[$name]=$(median "${times[$name]}"); done

printf 'input: %s facts, %d bytes, %d rounds\n' "$facts" "$bytes" "$rounds"
printf '%-12s %10s %14s %16s\n' program median_s peak_MiB peak/input
for name in "${names[@]}"; do
  awk -v n="$name" -v t="${med[$name]}" -v k="${peak[$name]}" -v b="$bytes" \
    'BEGIN { printf "%-12s %10.3f %14.1f %16.2f\n", n, t, k / 1024, k * 1024 / b }'
done
awk -v p="${med[onsetra-cli]}" -v x="${med[xmllint]}" -v e="${med[expat]}" 'BEGIN {
  printf "onsetra-cli / xmllint: %.2f\n", p / x
  printf "onsetra-cli / expat:   %.2f\n", p / e
}'
