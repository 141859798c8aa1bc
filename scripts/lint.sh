#!/usr/bin/env bash
# clang-tidy (the checks in .clang-tidy) over the core, the benchmarks, the
# fuzz target and the core's tests. The `lint` preset is only configured, for
# clang's compile commands of all of them. Fails on any finding.
#   scripts/lint.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-lint
cd "$root"
cmake --preset lint >/dev/null

# libstdc++ 12 hides <expected> from clang before 19 (see fuzz/CMakeLists.txt).
extra=(-extra-arg=-Wno-builtin-macro-redefined -extra-arg=-U__cpp_concepts
  -extra-arg=-D__cpp_concepts=202002L)

# The files of those folders that the preset configures (not, say, the
# desktop's start-up floor among the benchmarks).
mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" <<'PY'
import json, os, sys
root = sys.argv[2]
folders = ("src/core/", "bench/", "fuzz/", "tests/core/")
files = {os.path.relpath(entry["file"], root) for entry in json.load(open(sys.argv[1]))}
print("\n".join(sorted(f for f in files if f.startswith(folders))))
PY
)
# clang-tidy counts the warnings it suppressed in system headers; those lines
# are dropped.
printf '%s\n' "${files[@]}" |
  xargs -P 2 -n 4 clang-tidy-16 -p "$build" --quiet "${extra[@]}" \
    -header-filter="$root/(src/core|src/cli|bench|fuzz|tests/core|tests/support)/" 2>&1 |
  { grep -v '^[0-9]* warnings generated\.$' || true; }
