#!/usr/bin/env python3
"""Checks the Windows release archive as it ships: its files, and that the
stripped onsetra-cli.exe in it runs under Wine and writes the same package as
the executable it was made from. Further executables given are required in it."""
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path


def main(archive, built_exe, wine, source, *more_tools):
    failures = []
    name = Path(archive).stem
    with zipfile.ZipFile(archive) as packed:
        names = set(packed.namelist())
        examples = {f"{name}/examples/{p.name}" for p in Path(source, "examples").glob("*.xml")}
        expected = {f"{name}/onsetra-cli.exe", f"{name}/README.txt", f"{name}/LICENSE.txt",
                    f"{name}/third-party/expat.txt"} | examples
        expected |= {f"{name}/{Path(tool).name}" for tool in more_tools}
        for missing in sorted(expected - names):
            failures.append(f"missing {missing}")
        if packed.read(f"{name}/README.txt") != Path(source, "README.md").read_bytes():
            failures.append("README.txt is not the README")
        with tempfile.TemporaryDirectory() as folder:
            packed.extractall(folder)
            example = str(Path(source, "examples", "uncertain.xml"))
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
