#!/usr/bin/env bash
# Figures for onsetra-mcp: the mean tools/call time on a 5 KB input over 1,000
# calls (in a 2025-11-25 session and as stateless 2026-07-28 requests), a large
# file through input_path against onsetra-cli on the same file, and resident
# memory over 10,000 mixed calls. See scripts/bench-mcp.mjs.
#   scripts/bench-mcp.sh [FACTS] [ROUNDS]     (defaults: 100000 facts, 5 rounds)
# Builds the `bench` preset (build-bench/, Release) first; the documents land in
# build-bench/.
set -euo pipefail

facts=${1:-100000}
rounds=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench

command -v node >/dev/null || { echo "missing node: run scripts/install-deps.sh" >&2; exit 1; }

cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench -j2 >/dev/null

small=$build/bench-input-15.xml   # 15 generated facts: about 5 KB
large=$build/bench-input-$facts.xml
"$build/bench/onsetra-generate-input" --facts 15 --seed 1 -o "$small"
"$build/bench/onsetra-generate-input" --facts "$facts" --seed 1 -o "$large"

node "$root/scripts/bench-mcp.mjs" "$build/onsetra-mcp" "$build/onsetra-cli" "$small" "$large" \
  "$root/examples" 1000 "$rounds" 10000
