#!/usr/bin/env bash
# Builds the pipeline fuzzer in build-fuzz/ and runs it for SECONDS (default
# 60). Any crash, sanitizer report or broken invariant fails the run; the input
# that caused it is left in build-fuzz/findings/ (keep it as a regression case
# in tests/regressions/). The corpus grows in build-fuzz/corpus/ across runs.
#   fuzz/run-fuzzer.sh [SECONDS]
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2 >/dev/null

# Seeds: each example, fixture and regression input, once with the override
# off and once with it on (the first byte chooses).
mkdir -p "$build/corpus" "$build/findings"
for file in "$root"/examples/*.xml "$root"/fuzz/seeds/* "$root"/tests/regressions/*; do
  [ -f "$file" ] || continue
  name=$(basename "$file")
  { printf '0'; cat "$file"; } >"$build/corpus/seed-off-$name"
  { printf '1'; cat "$file"; } >"$build/corpus/seed-on-$name"
done

# The reader handles any size; large inputs here only slow the search down.
"$build/fuzz/onsetra_pipeline_fuzzer" "$build/corpus" -dict="$root/fuzz/onsetra.dict" \
  -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/findings/" -print_final_stats=1
