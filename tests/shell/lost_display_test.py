#!/usr/bin/env python3
"""The X server going away under the running program: it ends with status 1
and says why in one line, as it does when it cannot start.

Usage: lost_display_test.py ONSETRA
"""
import subprocess
import sys

from e2e_scenarios import Program, wait_for_page_ready
from e2e_support import Failure, check
from x11_screen import X11Screen

EXPECTED_STDERR = "error while running Onsetra application: lost the connection to the display\n"


def the_program_says_why_it_ends(screen, onsetra):
    program = Program(screen, onsetra)
    try:
        # The web view's own process as well: started without a display, it
        # would complain in a line of its own.
        wait_for_page_ready(screen, program.window)
        screen.server.kill()
        screen.server.wait()
        try:
            status = program.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise Failure("onsetra kept running without its display")
        stderr = program.process.stderr.read()
        check(status == 1, f"onsetra ended with status {status}; stderr: {stderr!r}")
        check(stderr == EXPECTED_STDERR, f"stderr was {stderr!r}")
    finally:
        program.kill()


def main(args):
    screen = X11Screen()
    try:
        the_program_says_why_it_ends(screen, args[0])
        print("PASS the X server going away")
        return 0
    except Failure as failure:
        print(f"FAIL the X server going away: {failure}")
        return 1
    finally:
        screen.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
