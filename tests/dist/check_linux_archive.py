#!/usr/bin/env python3
"""Checks the portable Linux archive as it ships: its files and their modes,
the documents byte for byte as in the source, a README that names no file the
archive lacks, programs that are fully static (no loader, no shared library)
and hardened (static PIE, read-only relocations bound at start), that run and
write what the build's own programs write, and its size.
    check_linux_archive.py ARCHIVE BUILT_CLI SOURCE_DIR"""
import re
import subprocess
import sys
import tarfile
import tempfile
from pathlib import Path

TOOLS = ["onsetra-cli", "onsetra-mcp"]
NOTICES = ["glibc.txt", "gcc-runtime.txt", "expat.txt", "fmt.txt", "nlohmann-json.txt"]
SIZE_LIMIT = 2_000_000
# Folder-relative paths the README may name: a known folder, then a name.
PATH_IN_TEXT = re.compile(r"(?<![\w/.~-])((?:man|examples|schemas|skills|third-party)/[\w./-]*)")


def readme_references(text):
    return [path.rstrip(".,:;") for path in PATH_IN_TEXT.findall(text)]


# (text, the folder-relative paths it names)
REFERENCE_CASES = [
    ("./onsetra-cli examples/new-increment.xml", ["examples/new-increment.xml"]),
    ("man -l man/man1/onsetra-mcp.1 describes it", ["man/man1/onsetra-mcp.1"]),
    ("in the third-party folder; schemas/x.xsd.", ["schemas/x.xsd"]),
    ("file:///home/me/.local/opt/onsetra/schemas/a.xsd and ~/.local/bin/", []),
]


def static_program_problems(name, program):
    """What makes `program` other than a fully static, hardened executable."""
    problems = []
    headers = subprocess.run(["readelf", "-lhdW", program], capture_output=True, text=True,
                             check=True).stdout
    if not re.search(r"Type:\s+DYN", headers):
        problems.append(f"{name} is not position-independent (static PIE)")
    if "INTERP" in headers or "(NEEDED)" in headers:
        problems.append(f"{name} asks for a loader or a shared library")
    if "GNU_RELRO" not in headers or "BIND_NOW" not in headers:
        problems.append(f"{name} lacks read-only relocations bound at start")
    return problems


def main(archive, built_cli, source):
    failures = []
    for text, named in REFERENCE_CASES:
        if readme_references(text) != named:
            failures.append(f"reference case {text!r}: expected {named}, got {readme_references(text)}")

    source = Path(source)
    name = Path(archive).name.removesuffix(".tar.gz")
    documents = {f"examples/{p.name}": p for p in source.glob("examples/*.xml")}
    documents |= {f"schemas/{p.name}": p for p in source.glob("schemas/*.xsd")}
    documents |= {f"schemas/{p.name}": p for p in source.glob("schemas/*.json")}
    documents["skills/onsetra/SKILL.md"] = source / "skills/onsetra/SKILL.md"
    documents["LICENSE"] = source / "LICENSE"
    pages = [f"man/man1/{tool}.1" for tool in TOOLS]
    expected = set(TOOLS) | set(documents) | set(pages) | {"README"}
    expected |= {f"third-party/{notice}" for notice in NOTICES}

    with tarfile.open(archive) as packed, tempfile.TemporaryDirectory() as folder:
        members = {m.name.removeprefix(f"{name}/"): m for m in packed.getmembers()}
        files = {path for path, m in members.items() if m.isfile()}
        for path in sorted(expected - files):
            failures.append(f"missing {path}")
        for path in sorted(files - expected):
            failures.append(f"unexpected {path}")
        for path, member in sorted(members.items()):
            mode = 0o755 if member.isdir() or path in TOOLS else 0o644
            if member.mode != mode or member.uid != 0 or member.gid != 0:
                failures.append(f"{path}: mode {member.mode:o}, owner {member.uid}:{member.gid}")
        # Python versions that know extraction filters warn without one.
        packed.extractall(folder, **({"filter": "tar"} if hasattr(tarfile, "tar_filter") else {}))
        root = Path(folder, name)
        for path, original in sorted(documents.items()):
            if (root / path).exists() and (root / path).read_bytes() != original.read_bytes():
                failures.append(f"{path} differs from the source's")
        for page in pages:
            if (root / page).exists() and not (root / page).read_text().startswith(".\\\""):
                failures.append(f"{page} is not a roff manual page")
        readme = (root / "README").read_text() if (root / "README").exists() else ""
        for path in readme_references(readme):
            if path.rstrip("/") not in files and not any(f.startswith(path) for f in files):
                failures.append(f"README refers to {path}, which the archive lacks")
        for tool in sorted(set(TOOLS) & files):
            failures += static_program_problems(tool, root / tool)
        if "onsetra-cli" in files:
            example = str(source / "examples" / "new-increment.xml")
            runs = [subprocess.run([program, example], capture_output=True, timeout=60)
                    for program in (root / "onsetra-cli", built_cli)]
            if runs[0].returncode != 0 or runs[0].stdout != runs[1].stdout:
                failures.append("the packed onsetra-cli does not write the built one's package")
        if "onsetra-mcp" in files:
            version = subprocess.run([root / "onsetra-mcp", "--version"], capture_output=True,
                                     text=True, timeout=60).stdout
            if not version.startswith("onsetra-mcp "):
                failures.append(f"the packed onsetra-mcp answers --version with {version!r}")

    size = Path(archive).stat().st_size
    if size >= SIZE_LIMIT:
        failures.append(f"{name}.tar.gz is {size} bytes, not under {SIZE_LIMIT}")
    for failure in failures:
        print("FAILED:", failure)
    print(f"archive {name}.tar.gz, {size} bytes: {'fine' if not failures else 'faulty'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
