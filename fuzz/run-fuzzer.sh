#!/usr/bin/env bash
# Builds the fuzzers in build-fuzz/ and runs them for SECONDS together
# (default 60): half for the pipeline, an eighth each for the command
# dispatch, the agent server's input objects, the MCP session and the review of
# a completion report, whose inputs are small and whose code is short. Any crash, sanitizer report or broken invariant
# fails the run; the input that caused it is left in build-fuzz/findings/
# (keep it as a regression case in tests/). Each corpus grows in
# build-fuzz/corpus-*/ across runs.
#   fuzz/run-fuzzer.sh [SECONDS]
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2 >/dev/null
mkdir -p "$build/findings"

# Pipeline seeds: each example, fixture and regression input, once with the
# override off and once with it on (the first byte chooses).
corpus=$build/corpus-pipeline
mkdir -p "$corpus"
for file in "$root"/examples/*.xml "$root"/fuzz/seeds/* "$root"/tests/regressions/*; do
  [ -f "$file" ] || continue
  name=$(basename "$file")
  { printf '0'; cat "$file"; } >"$corpus/seed-off-$name"
  { printf '1'; cat "$file"; } >"$corpus/seed-on-$name"
done

# Dispatch seeds: the first byte chooses the command and the dialogs' answers.
dispatch_corpus=$build/corpus-dispatch
mkdir -p "$dispatch_corpus"
cp "$root"/fuzz/dispatch-seeds/* "$dispatch_corpus/"

# Input object seeds: the objects of the agent server's tools.
object_corpus=$build/corpus-input-object
mkdir -p "$object_corpus"
cp "$root"/fuzz/input-object-seeds/* "$object_corpus/"

# MCP session seeds: whole sessions, one message a line.
mcp_corpus=$build/corpus-mcp
mkdir -p "$mcp_corpus"
cp "$root"/fuzz/mcp-seeds/* "$mcp_corpus/"

# Review seeds: the first byte chooses a package or a report against one of
# the example packages.
review_corpus=$build/corpus-review
mkdir -p "$review_corpus"
cp "$root"/fuzz/review-seeds/* "$review_corpus/"

# Runs build-fuzz/fuzz/onsetra_NAME_fuzzer on CORPUS for SHARE seconds, at
# least 1 (libFuzzer reads 0 as no limit), with inputs of at most MAX_LEN bytes
# and the dictionary DICT if one is given.
#   run_fuzzer NAME CORPUS SHARE MAX_LEN [DICT]
run_fuzzer() {
  local name=$1 corpus=$2 share=$3 max_len=$4 dict=${5:-}
  local options=(-max_total_time=$((share > 0 ? share : 1)) -max_len="$max_len" -timeout=10
    -rss_limit_mb=2048 -artifact_prefix="$build/findings/" -print_final_stats=1)
  [ -z "$dict" ] || options+=(-dict="$dict")
  "$build/fuzz/onsetra_${name}_fuzzer" "$corpus" "${options[@]}"
}

# The reader handles any size; large inputs here only slow the search down.
run_fuzzer pipeline "$corpus" $((seconds / 2)) 8192 "$root/fuzz/onsetra.dict"
run_fuzzer dispatch "$dispatch_corpus" $((seconds / 8)) 4096 "$root/fuzz/dispatch.dict"
run_fuzzer input_object "$object_corpus" $((seconds / 8)) 4096
run_fuzzer mcp "$mcp_corpus" $((seconds / 8)) 4096
run_fuzzer review "$review_corpus" $((seconds - seconds / 2 - 3 * (seconds / 8))) 8192 \
  "$root/fuzz/review.dict"
