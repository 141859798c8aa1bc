#!/usr/bin/env python3
"""Checks the Windows release archive as it ships: its files; its text files
written for Windows (CR LF line ends, UTF-8 with a byte-order mark); a README
that names no file the archive lacks; the documents byte for byte as in the
source; and that the stripped onsetra-cli.exe in it runs under Wine and
writes the same package as the executable it was made from.
    check_archive.py ARCHIVE BUILT_CLI WINE SOURCE_DIR [MORE_TOOL.exe...]"""
import re
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path, PurePosixPath

BOM = b"\xef\xbb\xbf"
NOTICES = ["expat.txt", "mingw-w64-runtime.txt", "gcc-runtime.txt", "fmt.txt", "nlohmann-json.txt"]
# A run of path characters; what follows decides whether it names a file.
TOKEN = re.compile(r"[\w.\\/:-]+")
# Bare names of the kinds a README points to. Not .xml: a bare document name
# is one the reader writes (-o package.xml); the archive's own documents are
# named with their folder.
NAMED_FILE = re.compile(r"\.(exe|txt|md|xsd|html|pdf)$", re.IGNORECASE)


def windows_text_problems(name, data):
    problems = []
    if not data.startswith(BOM):
        problems.append(f"{name} has no byte-order mark")
    if re.search(rb"(?<!\r)\n|\r(?!\n)", data):
        problems.append(f"{name} has a line end other than CR LF")
    try:
        data.decode("utf-8")
    except UnicodeDecodeError:
        problems.append(f"{name} is not UTF-8")
    return problems


def dangling_references(text, names):
    """Files and folders the text refers to that are not in `names` (paths
    inside the archive's top folder). An absolute path or an address is the
    reader's own; a relative path with a backslash or a slash, or a bare file
    name, must be there. Markdown links are dangling by nature: the archive
    is read as plain text."""
    dangling = re.findall(r"\]\(([^)]*)\)", text)
    folders = {str(parent) for name in names for parent in PurePosixPath(name).parents}
    for token in TOKEN.findall(text):
        token = token.rstrip(".,:;")
        if not re.search(r"[A-Za-z]", token) or re.match(r"[A-Za-z]:", token) or "://" in token:
            continue
        path = token.removeprefix(".\\").replace("\\", "/").rstrip("/")
        if "/" in token or "\\" in token:
            if path not in names and path not in folders:
                dangling.append(token)
        elif NAMED_FILE.search(token) and not any(PurePosixPath(n).name == token for n in names):
            dangling.append(token)
    return list(dict.fromkeys(dangling))


# (text, what is dangling in it), in an archive holding the names below.
REFERENCE_CASES = [
    ("run onsetra-cli.exe examples\\new-increment.xml", []),
    ("the schemas\\ folder and .\\onsetra-cli.exe", []),
    ("see docs/performance.md", ["docs/performance.md"]),
    ("see [the README](README.md)", ["README.md"]),
    ("schemas\\onsetra-input-9.9.xsd", ["schemas\\onsetra-input-9.9.xsd"]),
    ('"command": "C:\\\\Tools\\\\onsetra\\\\onsetra-mcp.exe"', []),
    ("file:///C:/Tools/onsetra/schemas/x.xsd or C:\\Users\\me\\change.xml", []),
    ("onsetra-cli.exe /? lists the options; -o package.xml saves", []),
    ("the notices in LICENSE.txt and NOTICE.txt", ["NOTICE.txt"]),
]
REFERENCE_NAMES = {"onsetra-cli.exe", "LICENSE.txt", "examples/new-increment.xml",
                   "schemas/onsetra-input-1.2.xsd"}


def main(archive, built_exe, wine, source, *more_tools):
    failures = []
    for text, dangling in REFERENCE_CASES:
        if dangling_references(text, REFERENCE_NAMES) != dangling:
            failures.append(f"reference case {text!r}: expected {dangling}, got "
                            f"{dangling_references(text, REFERENCE_NAMES)}")

    name = Path(archive).stem
    source = Path(source)
    documents = {f"examples/{p.name}": p for p in source.glob("examples/*.xml")}
    documents |= {f"schemas/{p.name}": p for p in source.glob("schemas/*.xsd")}
    documents |= {f"schemas/{p.name}": p for p in source.glob("schemas/*.json")}
    documents["skills/onsetra/SKILL.md"] = source / "skills/onsetra/SKILL.md"
    texts = ["README.txt", "LICENSE.txt"] + [f"third-party/{notice}" for notice in NOTICES]
    tools = ["onsetra-cli.exe"] + [Path(tool).name for tool in more_tools]
    with zipfile.ZipFile(archive) as packed:
        inside = {n.removeprefix(f"{name}/") for n in packed.namelist() if not n.endswith("/")}
        for missing in sorted((set(documents) | set(texts) | set(tools)) - inside):
            failures.append(f"missing {missing}")
        for text in sorted(set(texts) & inside):
            failures += windows_text_problems(text, packed.read(f"{name}/{text}"))
        for document in sorted(set(documents) & inside):
            if packed.read(f"{name}/{document}") != documents[document].read_bytes():
                failures.append(f"{document} differs from the source's")
        if "LICENSE.txt" in inside:
            licence = BOM + (source / "LICENSE").read_bytes().replace(b"\n", b"\r\n")
            if packed.read(f"{name}/LICENSE.txt") != licence:
                failures.append("LICENSE.txt is not the project's LICENSE")
        if "README.txt" in inside:
            readme = packed.read(f"{name}/README.txt").removeprefix(BOM).decode("utf-8", "replace")
            for reference in dangling_references(readme, inside):
                failures.append(f"README.txt refers to {reference}, which the archive lacks")
        with tempfile.TemporaryDirectory() as folder:
            packed.extractall(folder)
            example = str(source / "examples" / "uncertain.xml")
            runs = [subprocess.run([wine, exe, example], capture_output=True, timeout=120)
                    for exe in (str(Path(folder, name, "onsetra-cli.exe")), built_exe)]
            if runs[0].returncode != 0 or runs[0].stdout != runs[1].stdout or not runs[0].stdout:
                failures.append("the packed onsetra-cli.exe does not write the built one's package")
    for failure in failures:
        print("FAILED:", failure)
    print(f"archive {name}.zip: {'fine' if not failures else 'faulty'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
