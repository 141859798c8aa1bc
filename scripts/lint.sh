#!/usr/bin/env bash
# clang-tidy (the checks in .clang-tidy) over every C++ source of src/, tests/,
# bench/ and fuzz/. Fails on any finding.
#   scripts/lint.sh
# The `lint` preset (clang 16, desktop, benchmarks, fuzzers and tests all on)
# is only configured, for the compile commands of everything a Linux build
# compiles. The Windows-only sources are read as the mingw-w64 cross build
# reads them: with the flags of a Linux source of the same target, for
# x86_64-w64-mingw32, against the cross compiler's headers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-lint
cd "$root"
cmake --preset lint >/dev/null

# The Linux sources as a list, and the Windows-only ones as a list and a
# compile command database of their own.
windows_build=$build/windows-only
mkdir -p "$windows_build"
python3 - "$build/compile_commands.json" "$root" "$build/linux-sources.txt" \
  "$windows_build/sources.txt" "$windows_build/compile_commands.json" <<'PY'
import json, os, shlex, subprocess, sys

commands, root, linux_list, windows_list, windows_commands = sys.argv[1:]
folders = ("src/", "tests/", "bench/", "fuzz/")
linux = {}
for entry in json.load(open(commands)):
    name = os.path.relpath(entry["file"], root)
    if name.startswith(folders):
        linux[name] = entry

tracked = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard",
                          "--", *(f + "*.cpp" for f in folders)],
                         cwd=root, capture_output=True, text=True, check=True).stdout.split()
windows_only = sorted(f for f in tracked
                      if f not in linux and ("windows" in f or "win32" in f))

# The cross build's command for a Windows-only source: the flags of a Linux
# source in the same folder (the same target's include paths and warnings),
# for the Windows target, with the defines the cross build adds.
triple = "x86_64-w64-mingw32"
gcc = f"/usr/lib/gcc/{triple}/12-posix/include"
windows = []
for name in windows_only:
    folder = os.path.dirname(name)
    # A Windows-only test (and the test DLL beside them) takes the flags of
    # the file layer's tests; the WebView2 shell those of the shell's common
    # part.
    if folder.startswith("tests/windows"):
        folder = "tests/fs"
    elif folder == "src/shell/win32_webview2":
        folder = "src/shell"
    sibling = next(e for n, e in sorted(linux.items()) if os.path.dirname(n) == folder)
    arguments = sibling.get("arguments") or shlex.split(sibling["command"])
    kept, skip = [], False
    for argument in arguments[1:]:
        if skip:
            skip = False
            continue
        if argument in ("-o", "-c"):
            skip = argument == "-o"
            continue
        # The lint build instruments the fuzzed libraries; that is not part
        # of reading the source.
        if argument == sibling["file"] or argument.startswith("-fsanitize"):
            continue
        kept.append(argument)
    windows.append({
        "directory": sibling["directory"],
        "file": os.path.join(root, name),
        "arguments": [arguments[0], f"--target={triple}", *kept,
                      "-DXML_STATIC", "-DXML_LARGE_SIZE",
                      f"-isystem{gcc}/c++", f"-isystem{gcc}/c++/{triple}",
                      # GoogleTest, fmt and nlohmann/json are the same headers
                      # the cross build takes; searched after Windows' own.
                      "-idirafter/usr/include",
                      "-c", os.path.join(root, name)],
    })

for path, names in ((linux_list, sorted(linux)), (windows_list, windows_only)):
    with open(path, "w") as out:
        out.write("".join(name + "\n" for name in names))
json.dump(windows, open(windows_commands, "w"))
PY
mapfile -t linux_files <"$build/linux-sources.txt"
mapfile -t windows_files <"$windows_build/sources.txt"

filter="-header-filter=$root/(src|tests|bench|fuzz)/"
# clang-tidy counts the warnings it suppressed in system headers; those lines
# are dropped. Any finding is an error (.clang-tidy), so the status tells.
tidy() {
  local build_dir=$1
  shift
  printf '%s\n' "$@" |
    xargs -P 2 -n 1 clang-tidy-16 -p "$build_dir" --quiet "$filter" 2>&1 |
    { grep -v '^[0-9]* warnings\( and [0-9]* errors\)\? generated\.$' || true; }
}
status=0
tidy "$build" "${linux_files[@]}" || status=1
if ((${#windows_files[@]} > 0)); then
  tidy "$windows_build" "${windows_files[@]}" || status=1
fi
exit $status
