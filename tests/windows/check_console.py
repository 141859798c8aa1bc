#!/usr/bin/env python3
"""onsetra-cli.exe writing to a console. Under Wine a program whose streams
are a terminal gets a real console (code page 437, as on many Windows
machines), and the terminal shows what that console shows. Text beyond ASCII
reads right there only when it is written as UTF-16 through the console's own
call; UTF-8 bytes written to it come out as other characters ("café" as
"caf├⌐"). So each case runs the Windows tool in a pseudo-terminal and requires
the screen to show exactly what the Linux tool writes for the same input.
    check_console.py --linux CLI --windows CLI.exe --wine WINE_RUN --source DIR"""
import argparse
import fcntl
import os
import pty
import re
import select
import struct
import subprocess
import sys
import tempfile
import termios
from pathlib import Path

# Wide enough that the console breaks no line of a case in two (it breaks
# lines at its width); Wine refuses a console much wider.
COLUMNS = 30000
ESCAPE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07")


def shown_on_console(command, cwd):
    """The exit status and the text a terminal shows for `command`, without
    the console's cursor sequences and carriage returns."""
    leader, follower = pty.openpty()
    fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 50, COLUMNS, 0, 0))
    process = subprocess.Popen(command, cwd=cwd, stdin=follower, stdout=follower,
                               stderr=follower, close_fds=True)
    os.close(follower)
    shown = b""
    while select.select([leader], [], [], 120)[0]:
        try:
            chunk = os.read(leader, 1 << 16)
        except OSError:  # the terminal closed with the program
            break
        if not chunk:
            break
        shown += chunk
    os.close(leader)
    status = process.wait(timeout=120)
    return status, ESCAPE.sub(b"", shown).replace(b"\r", b"")


def replace_element_text(document, element, text):
    return re.sub(f"<{element}>.*?</{element}>", f"<{element}>{text}</{element}>", document,
                  count=1, flags=re.S)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux", required=True)
    parser.add_argument("--windows", required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--source", required=True, type=Path)
    options = parser.parse_args()
    linux_cli, windows_cli, wine = (os.path.abspath(path) for path in
                                    (options.linux, options.windows, options.wine))
    examples = options.source / "examples"
    refused = (examples / "invalid-duplicate-id.xml").read_text(encoding="utf-8")
    increment = (examples / "new-increment.xml").read_text(encoding="utf-8")
    # (case, input document, arguments before the input's name)
    cases = [
        ("a refusal that quotes a non-ASCII id",
         refused.replace('"E2"', '"\u00c92"'), []),
        ("a package with Spanish text",
         replace_element_text(increment, "user_intent", "Exportar la p\u00e1gina \u00abInformes\u00bb"),
         []),
        # Far longer than one piece the console is handed, in characters of
        # three bytes shifted by none, one and two bytes: wherever a cut falls,
        # it falls inside a character in two of the three.
        *[(f"a package of many pieces, shifted by {len(shift)}",
           replace_element_text(increment, "user_intent", shift + "\u5165\u529b" * 3000), [])
          for shift in ("", "a", "ab")],
        ("a classification", increment, ["--check"]),
    ]
    failures = []
    with tempfile.TemporaryDirectory(prefix="onsetra-console-") as folder:
        for number, (name, document, args) in enumerate(cases):
            input_name = f"case-{number}.xml"
            Path(folder, input_name).write_text(document, encoding="utf-8")
            linux = subprocess.run([linux_cli, *args, input_name], cwd=folder,
                                   capture_output=True, timeout=120)
            status, shown = shown_on_console([wine, windows_cli, *args, input_name],
                                             folder)
            expected = linux.stdout + linux.stderr
            if status != linux.returncode:
                failures.append(f"{name}: exit status {status}, the Linux tool's {linux.returncode}")
            if shown != expected:
                at = next((i for i, (a, b) in enumerate(zip(shown, expected)) if a != b),
                          min(len(shown), len(expected)))
                failures.append(f"{name}: the console shows {shown[max(0, at - 20):at + 40]!r} "
                                f"where the Linux tool writes {expected[max(0, at - 20):at + 40]!r}")
    for failure in failures:
        print("FAILED:", failure)
    print(f"{len(cases) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
