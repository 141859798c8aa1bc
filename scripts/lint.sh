#!/usr/bin/env bash
# clang-tidy (the checks in .clang-tidy) over every C++ source of src/, tests/,
# bench/ and fuzz/. Fails on any finding.
#   scripts/lint.sh            only what changed since the last clean lint
#   scripts/lint.sh --all      every file, whatever the cache holds
# A file found clean leaves a mark in build-lint/clean/ named by a hash of the
# file, every project header it includes, its compile flags, .clang-tidy and
# the clang-tidy version; a file whose mark is there is not read again. A fresh
# clone has no marks, so CI reads the whole tree.
# The `lint` preset (clang 16, desktop, benchmarks, fuzzers and tests all on)
# is only configured, for the compile commands of everything a Linux build
# compiles. The Windows-only sources are read as the mingw-w64 cross build
# reads them: with the flags of a Linux source of the same target, for
# x86_64-w64-mingw32, against the cross compiler's headers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-lint
clean=$build/clean
cd "$root"
if [[ ${1:-} == --all ]]; then
  rm -rf "$clean"
fi
cmake --preset lint >/dev/null
mkdir -p "$clean"

# The Linux sources as a list, and the Windows-only ones as a list and a
# compile command database of their own.
windows_build=$build/windows-only
mkdir -p "$windows_build"
python3 - "$build/compile_commands.json" "$root" "$build/linux-sources.txt" \
  "$windows_build/sources.txt" "$windows_build/compile_commands.json" "$clean" <<'PY'
import functools, hashlib, json, os, shlex, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

commands, root, linux_list, windows_list, windows_commands, clean = sys.argv[1:]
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

# A file's cache key: what clang-tidy reads of it. The project headers it
# includes come from the compiler's own dependency list (-MM: system headers
# left out; their version is the compiler's, which is in the key).
tool = subprocess.run(["clang-tidy-16", "--version"], capture_output=True, text=True).stdout
config = open(os.path.join(root, ".clang-tidy"), "rb").read()


def command_of(entry):
    return entry.get("arguments") or shlex.split(entry["command"])


# A header many sources include is read and hashed once per run.
@functools.lru_cache(maxsize=None)
def content_digest(path):
    return hashlib.sha256(open(path, "rb").read()).digest()


def key_of(entry):
    flags, skip = [], False
    for argument in command_of(entry):
        if skip or argument in ("-c", entry["file"]):
            skip = False
            continue
        skip = argument == "-o"
        if not skip:
            flags.append(argument)
    listing = subprocess.run([*flags, "-MM", "-MF", "-", entry["file"]], cwd=entry["directory"],
                             capture_output=True, text=True)
    if listing.returncode != 0:
        return None
    digest = hashlib.sha256(tool.encode() + config + "\0".join(flags).encode())
    for dependency in sorted(set(listing.stdout.replace("\\\n", " ").split()[1:])):
        path = os.path.normpath(os.path.join(entry["directory"], dependency))
        digest.update(dependency.encode() + b"\0" + content_digest(path))
    return digest.hexdigest()


def pending(entries):
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        keys = list(pool.map(key_of, entries))
    lines = []
    for entry, key in zip(entries, keys):
        if key is None or not os.path.exists(os.path.join(clean, key)):
            lines.append(f"{os.path.relpath(entry['file'], root)} {key or '-'}\n")
    return lines


linux_entries = [linux[name] for name in sorted(linux)]
for path, entries in ((linux_list, linux_entries), (windows_list, windows)):
    with open(path, "w") as out:
        out.write("".join(pending(entries)))
json.dump(windows, open(windows_commands, "w"))
PY

# One file: clang-tidy counts the warnings it suppressed in system headers;
# those lines are dropped. Any finding is an error (.clang-tidy), so the
# status tells; a clean file leaves its mark.
tidy_one() {
  local build_dir=$1 file=$2 key=$3
  clang-tidy-16 -p "$build_dir" --quiet "-header-filter=$root/(src|tests|bench|fuzz)/" "$file" 2>&1 |
    { grep -v '^[0-9]* warnings\( and [0-9]* errors\)\? generated\.$' || true; }
  local status=${PIPESTATUS[0]}
  if ((status == 0)) && [[ $key != - ]]; then
    touch "$clean/$key"
  fi
  return "$status"
}
export -f tidy_one
export root clean

# Each list holds the files to read, each with its key; xargs fails when any
# file does.
tidy() {
  local build_dir=$1 list=$2
  echo "lint: $(wc -l <"$list") file(s) to read with $build_dir" >&2
  xargs -r -P 2 -L 1 bash -c 'tidy_one "$0" "$1" "$2"' "$build_dir" <"$list"
}
status=0
tidy "$build" "$build/linux-sources.txt" || status=1
tidy "$windows_build" "$windows_build/sources.txt" || status=1
exit $status
