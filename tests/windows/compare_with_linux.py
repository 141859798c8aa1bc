#!/usr/bin/env python3
"""Runs the Windows onsetra-cli.exe under Wine and the Linux onsetra-cli on the
same inputs and arguments, and requires the same exit status, standard output,
standard error and written package, byte for byte. Operating-system errors are
the one exception: their message texts are the system's own (and Wine's are not
Windows'), so they are compared by error number, through the table below."""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# Linux error number -> the Windows error numbers the same fault may give.
OS_ERROR_EQUIVALENTS = {
    2: {2, 3},  # no such file, or no such folder on the way to it
    13: {5},  # permission denied -> access denied
    21: {5},  # is a directory -> access denied
}
OS_ERROR = re.compile(rb": ([^\n]*?) \(os error (\d+)\)")


def run(command, cwd, stdin_path=None, stdin_bytes=None):
    """Standard input is the file `stdin_path`, a pipe carrying `stdin_bytes`, or empty."""
    if stdin_bytes is not None:
        done = subprocess.run(command, cwd=cwd, input=stdin_bytes, capture_output=True, timeout=120)
    else:
        with open(stdin_path or os.devnull, "rb") as stdin:
            done = subprocess.run(command, cwd=cwd, stdin=stdin, capture_output=True, timeout=120)
    return done.returncode, done.stdout, done.stderr


def os_errors(stderr):
    """Stderr with each OS error's text and number taken out, and the numbers."""
    numbers = [int(m.group(2)) for m in OS_ERROR.finditer(stderr)]
    return OS_ERROR.sub(b": <os error>", stderr), numbers


def first_difference(left, right):
    for number, (a, b) in enumerate(zip(left.splitlines(), right.splitlines()), start=1):
        if a != b:
            return f"line {number}: {a[:120]!r} != {b[:120]!r}"
    return f"lengths {len(left)} != {len(right)}"


class Comparison:
    def __init__(self, linux, windows, wine, folder):
        self.linux = os.path.abspath(linux)
        self.windows = [os.path.abspath(wine), os.path.abspath(windows)]
        self.folder = folder
        self.passed = 0
        self.failed = []

    def run_tool(self, name, tool, args, stdin_path, stdin_bytes, output):
        """One tool on one case, with no package left from an earlier run."""
        for attempt in (1, 2):
            if output:
                (self.folder / output).unlink(missing_ok=True)
            status, out, err = run(tool + args, self.folder, stdin_path, stdin_bytes)
            if attempt == 2 or tool is not self.windows or status == 0 or out or err:
                return status, out, err
            # Now and then Wine itself fails to start a program under load
            # (status 1, not a byte written); the tool always says why it
            # fails, so a silent failure is Wine's: run the case once more.
            print(f"{name}: silent failure under Wine (status {status}), run again")

    def compare(self, name, args, stdin_path=None, stdin_bytes=None, output=None, windows_args=None):
        """`windows_args`, when given, are the Windows tool's way of asking for the same."""
        results = []
        for tool in ([self.linux], self.windows):
            tool_args = windows_args if windows_args is not None and tool is self.windows else args
            status, out, err = self.run_tool(name, tool, tool_args, stdin_path, stdin_bytes, output)
            written = None
            if output and (self.folder / output).is_file():
                written = (self.folder / output).read_bytes()
            results.append((status, out, err, written))
        (l_status, l_out, l_err, l_written), (w_status, w_out, w_err, w_written) = results
        l_err, l_numbers = os_errors(l_err)
        w_err, w_numbers = os_errors(w_err)
        problems = []
        if l_status != w_status:
            problems.append(f"exit status {l_status} != {w_status}")
        if l_out != w_out:
            problems.append("stdout " + first_difference(l_out, w_out))
        if l_err != w_err:
            problems.append("stderr " + first_difference(l_err, w_err))
        if len(l_numbers) != len(w_numbers) or any(
                w not in OS_ERROR_EQUIVALENTS.get(l, {l}) for l, w in zip(l_numbers, w_numbers)):
            problems.append(f"os error numbers {l_numbers} and {w_numbers} do not correspond")
        if l_written != w_written:
            problems.append("written package differs")
        if problems:
            self.failed.append(f"{name}: " + "; ".join(problems))
        else:
            self.passed += 1


def mcp_session(examples):
    """Lines for onsetra-mcp: the handshake, listings, both tools on every
    example, and lines the server must refuse."""
    def line(message):
        return (json.dumps(message) + "\n").encode()
    lines = [line({"jsonrpc": "2.0", "id": 0, "method": "initialize",
                   "params": {"protocolVersion": "2025-11-25", "capabilities": {},
                              "clientInfo": {"name": "compare", "version": "1"}}}),
             line({"jsonrpc": "2.0", "method": "notifications/initialized"}),
             line({"jsonrpc": "2.0", "id": 1, "method": "tools/list"}),
             line({"jsonrpc": "2.0", "id": 2, "method": "resources/list"}),
             b"{not json\r\n",
             line({"jsonrpc": "2.0", "id": 3, "method": "tools/call",
                   "params": {"name": "check_onsetra_input", "arguments": {"input_path": "relative.xml"}}})]
    for number, example in enumerate(examples, start=10):
        text = example.read_text(encoding="utf-8")
        lines.append(line({"jsonrpc": "2.0", "id": number, "method": "tools/call",
                           "params": {"name": "check_onsetra_input", "arguments": {"input_xml": text}}}))
        lines.append(line({"jsonrpc": "2.0", "id": 100 + number, "method": "tools/call",
                           "params": {"name": "prepare_work_package",
                                      "arguments": {"input_xml": text, "continue_if_established": number % 2 == 0}}}))
    return b"".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux", required=True)
    parser.add_argument("--windows", required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--source", required=True, type=Path)
    parser.add_argument("--linux-mcp")
    parser.add_argument("--windows-mcp")
    options = parser.parse_args()
    options.source = options.source.resolve()

    with tempfile.TemporaryDirectory(prefix="onsetra-windows-compare-") as scratch:
        folder = Path(scratch)
        inputs = [path for pattern in ("examples/*.xml", "tests/regressions/*.xml", "fuzz/seeds/*.xml")
                  for path in sorted(options.source.glob(pattern))]
        for path in inputs:
            shutil.copy(path, folder / f"{path.parent.name}-{path.name}")
        sample = (options.source / "examples" / "uncertain.xml").read_bytes()
        # CR LF line ends, and a Ctrl-Z byte that a text-mode read would stop at.
        (folder / "crlf.xml").write_bytes(sample.replace(b"\n", b"\r\n"))
        (folder / "ctrl-z.xml").write_bytes(sample.replace(b"<onsetra_input", b"<!-- \x1a -->\n<onsetra_input", 1))
        (folder / "\u5165\u529b.xml").write_bytes(sample)  # 入力.xml
        # Over a limit of 1 MiB (--max-input 1) by a long comment, and within the default.
        (folder / "large.xml").write_bytes(
            sample.replace(b"<onsetra_input", b"<!--" + b"x" * (1 << 20) + b"-->\n<onsetra_input", 1))
        (folder / "folder.xml").mkdir()

        comparison = Comparison(options.linux, options.windows, options.wine, folder)
        for path in sorted(p for p in folder.iterdir() if p.is_file()):
            for extra in ([], ["--continue"]):
                label = " ".join([path.name] + extra)
                comparison.compare(f"file {label}", [path.name] + extra)
                comparison.compare(f"stdin {label}", ["-"] + extra, stdin_path=path)
            comparison.compare(f"check {path.name}", ["--check", path.name])
        comparison.compare("pipe crlf.xml", ["-"], stdin_bytes=(folder / "crlf.xml").read_bytes())
        for label, stdin in [("file", {"stdin_path": folder / "large.xml"}),
                             ("pipe", {"stdin_bytes": (folder / "large.xml").read_bytes()})]:
            comparison.compare(f"{label} on standard input over the limit",
                               ["--max-input", "1", "-"], **stdin)

        sample_name = "examples-new-increment.xml"
        for name, args, output in [
            ("save", [sample_name, "-o", "package.xml"], "package.xml"),
            ("save under a UTF-16 name", [sample_name, "--output=\u51fa\u529b.xml"], "\u51fa\u529b.xml"),
            ("missing input", ["missing.xml"], None),
            ("folder as input", ["folder.xml"], None),
            ("save into a missing folder", [sample_name, "-o", "missing/package.xml"], None),
            ("save over a folder", [sample_name, "-o", "folder.xml"], None),
            ("over the limit", ["--max-input", "1", "large.xml"], None),
            ("no input", [], None),
            ("a limit out of range", ["--max-input", "4096", sample_name], None),
            ("unknown option", ["--frobnicate", sample_name], None),
            ("help", ["--help"], None),
            ("version", ["--version"], None),
        ]:
            comparison.compare(name, args, output=output)
        comparison.compare("help as Windows tools are asked for it", ["--help"], windows_args=["/?"])
        comparison.compare("/? among other arguments", ["--help"],
                           windows_args=["--continue", sample_name, "/?"])
        if options.linux_mcp and options.windows_mcp:
            # The agent server over one session on standard input.
            mcp = Comparison(options.linux_mcp, options.windows_mcp, options.wine, folder)
            mcp.compare("onsetra-mcp session", [],
                        stdin_bytes=mcp_session(sorted(options.source.glob("examples/*.xml"))))
            comparison.passed += mcp.passed
            comparison.failed += mcp.failed
        leftovers = [p.name for p in folder.iterdir() if p.name.endswith(".tmp")]
        if leftovers:
            comparison.failed.append(f"temporary files left behind: {leftovers}")

    for failure in comparison.failed:
        print("FAILED:", failure)
    print(f"{comparison.passed} passed, {len(comparison.failed)} failed")
    return 1 if comparison.failed else 0


if __name__ == "__main__":
    sys.exit(main())
