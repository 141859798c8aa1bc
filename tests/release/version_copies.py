#!/usr/bin/env python3
"""The release's version is written once, in the newest entry of
packaging/changelog; the build turns it into the project's version and the
generated header core/version.h, and everything else takes it from there.
Fails when another source file holds a copy of the version, or when a program
source (src/) holds any version-shaped string literal at all: a copy of an
older or a made-up version is as wrong as a copy of this one.

    version_copies.py SOURCE_DIR VERSION

Before it judges the tree it runs its rules on a table of small files, so a
rule that stopped seeing copies fails here instead of passing in silence."""
import re
import subprocess
import sys
from pathlib import PurePosixPath

# The one place the version is written.
THE_ONE_PLACE = "packaging/changelog"
# npm's manifests carry the versions of npm packages (the private test
# packages' own and their dependencies'), not Onsetra's.
NPM_MANIFESTS = {"package.json", "package-lock.json"}
# Prose may show a real session's output; the scan covers what is built or run.
PROSE_SUFFIXES = {".md"}
VERSION_SHAPED_LITERAL = re.compile(r"""(["'])\d+\.\d+\.\d+\1""")


def copies_of(version):
    """The version as a token of its own: not the tail of 11.0.0, not 1.0.01."""
    return re.compile(r"(?<![\d.])" + re.escape(version) + r"(?!\d)")


def is_scanned(path):
    pure = PurePosixPath(path)
    return (path != THE_ONE_PLACE and pure.name not in NPM_MANIFESTS
            and pure.suffix not in PROSE_SUFFIXES)


def findings(path, text, version):
    """What is wrong in one source file, one line each."""
    if not is_scanned(path):
        return []
    found = []
    copy = copies_of(version)
    for number, line in enumerate(text.splitlines(), start=1):
        if copy.search(line):
            found.append(f"{path}:{number}: a copy of the version {version}: {line.strip()}")
        elif path.startswith("src/") and VERSION_SHAPED_LITERAL.search(line):
            found.append(f"{path}:{number}: a version literal: {line.strip()}")
    return found


# (path, text, whether it holds a copy), judged with the version 1.4.2.
RULE_CASES = [
    ("src/cli/tool.cpp", 'write("onsetra-cli 1.4.2\\n");', True),
    ("src/mcp/onsetra_server.cpp", 'return {"onsetra", "0.9.0", ""};', True),
    ("src/app/lib.cpp", ".version = kVersion,", False),
    ("src/cli/windows/onsetra-cli.rc.in", 'VALUE "FileVersion", "@PROJECT_VERSION@"', False),
    ("src/shell/gtk_webkitgtk/navigation_policy.cpp", 'bool local = host == "127.0.0.1";', False),
    ("tests/mcp/server.test.js", "assert.equal(info.version, '1.4.2');", True),
    ("tests/windows/check_executable.py", 'check(fixed == "1.4.2.0")', True),
    ("tests/mcp/protocol_test.cpp", 'McpSession session(offer, {"test", "9.9.9", ""});', False),
    ("CMakeLists.txt", "project(onsetra VERSION 1.4.2)", True),
    ("docs/man/onsetra-cli.1.scd", "onsetra-cli 1.4.2", True),
    ("scripts/bench.sh", "needs clang 11.4.2 or later", False),
    ("packaging/changelog", "onsetra (1.4.2-1) unstable; urgency=medium", False),
    ("tests/mcp/package-lock.json", '"version": "1.4.2",', False),
    ("README.md", '"serverInfo":{"name":"onsetra","version":"1.4.2"}', False),
]


def check_rules():
    wrong = []
    for path, text, has_copy in RULE_CASES:
        if bool(findings(path, text, "1.4.2")) != has_copy:
            wrong.append(f"rule case {path}: {text!r} should {'' if has_copy else 'not '}be found")
    return wrong


def source_files(source):
    listed = subprocess.run(
        ["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        capture_output=True, check=True).stdout
    return [name for name in listed.decode().split("\0") if name]


def check_tree(source, version):
    found = []
    for path in source_files(source):
        try:
            with open(PurePosixPath(source, path), encoding="utf-8") as file:
                text = file.read()
        except (UnicodeDecodeError, FileNotFoundError, IsADirectoryError):
            continue  # images and other binary files; a file deleted but not yet staged
        found += findings(path, text, version)
    return found


def main(source, version):
    problems = check_rules() + check_tree(source, version)
    for problem in problems:
        print("FAILED:", problem)
    if problems:
        return 1
    print(f"the version {version} is written only in {THE_ONE_PLACE}")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
