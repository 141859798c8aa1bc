#!/usr/bin/env bash
# Times onsetra-cli.exe under Wine against the Linux onsetra-cli on one
# generated document, alternating the two in every round so that machine noise
# hits them alike, and prints the medians of the elapsed and of the CPU time
# (user and system; Wine's server is not counted) and their ratios; and the
# size of the stripped onsetra-cli.exe.
#   scripts/windows/bench-wine.sh [FACTS] [ROUNDS]    (defaults: 100000 facts, 7 rounds)
# Needs the Windows build (`make windows`); builds the Linux tool with the
# `bench` preset (build-bench/, Release as the Windows build), as
# scripts/bench-compare.sh does.
set -euo pipefail

facts=${1:-100000}
rounds=${2:-7}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build-bench
linux=$build/onsetra-cli
windows=$root/build-windows/tool/onsetra-cli.exe
wine=$root/scripts/windows/wine-run.sh

cmake --preset bench >/dev/null
cmake --build --preset bench -j2 >/dev/null
input=$root/build-windows/bench-input-$facts.xml
"$build/bench/onsetra-generate-input" --facts "$facts" --seed 1 -o "$input"

"$wine" --start
trap '"$wine" --stop' EXIT
measure=$(mktemp)
declare -A times cpu
for ((round = 1; round <= rounds; round++)); do
  for name in linux windows; do
    if [ $name = linux ]; then command=("$linux" "$input"); else command=("$wine" "$windows" "$input"); fi
    /usr/bin/time -f '%e %U %S' -o "$measure" "${command[@]}" >/dev/null
    read -r seconds user system <"$measure"
    times[$name]+="$seconds "
    cpu[$name]+="$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }') "
  done
done
rm -f "$measure"

median() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
l=$(median "${times[linux]}")
w=$(median "${times[windows]}")
lc=$(median "${cpu[linux]}")
wc=$(median "${cpu[windows]}")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
stripped=$(mktemp)
x86_64-w64-mingw32-strip -o "$stripped" "$windows"
printf 'input: %s facts, %d bytes, %d rounds\n' "$facts" "$(stat -c %s "$input")" "$rounds"
printf '%-24s %10s %10s\n' program elapsed_s cpu_s
printf '%-24s %10.3f %10.3f\n' "linux onsetra-cli" "$l" "$lc"
printf '%-24s %10.3f %10.3f\n' "onsetra-cli.exe (Wine)" "$w" "$wc"
printf '%-24s %10s %10s\n' "Wine / Linux" "$(ratio "$w" "$l")" "$(ratio "$wc" "$lc")"
printf 'onsetra-cli.exe stripped %d bytes\n' "$(stat -c %s "$stripped")"
rm -f "$stripped"
