#!/usr/bin/env python3
"""Drives the real `onsetra` program the way a person would, on a private
screen: Xvfb by default, a headless sway session with --wayland SCALE.

Usage: desktop_e2e.py [--wayland SCALE | --gdk-scale N] [--only NAME,...]
                      ONSETRA ONSETRA_CLI EXAMPLES_DIR REFERENCE_PNG [--update-reference]

--only runs the scenarios whose names contain one of the given words; so does
the environment variable ONSETRA_E2E_ONLY.
"""
import argparse
import os
import shutil
import sys
import time

from e2e_scenarios import SCENARIOS, Context
from e2e_support import Failure


def parse(args):
    parser = argparse.ArgumentParser(usage=__doc__)
    screen = parser.add_mutually_exclusive_group()
    screen.add_argument("--wayland", type=float, metavar="SCALE")
    screen.add_argument("--gdk-scale", type=int, default=1, metavar="N")
    parser.add_argument("--only", default=os.environ.get("ONSETRA_E2E_ONLY", ""))
    parser.add_argument("paths", nargs=4, metavar="PATH")
    parser.add_argument("--update-reference", action="store_true")
    return parser.parse_args(args)


def open_screen(options):
    if options.wayland is not None:
        from sway_screen import SwayScreen
        return SwayScreen(options.wayland)
    from x11_screen import X11Screen
    return X11Screen(options.gdk_scale)


def main(args):
    options = parse(args)
    wanted = [word for word in options.only.split(",") if word]
    unmatched = [word for word in wanted if not any(word in s.__name__ for s in SCENARIOS)]
    if unmatched:
        # A selection that runs nothing must not pass as a success.
        for word in unmatched:
            print(f"--only: no scenario matches '{word}'", file=sys.stderr)
        return 2
    display = open_screen(options)
    print(f"screen: {display.description}")
    failures = 0
    try:
        for scenario in SCENARIOS:
            if wanted and not any(word in scenario.__name__ for word in wanted):
                continue
            work = display.work_folder()
            ctx = Context(display, options.paths, options.update_reference, work)
            started = time.monotonic()
            try:
                scenario(ctx)
                print(f"PASS {scenario.__name__} ({time.monotonic() - started:.1f} s)", flush=True)
                shutil.rmtree(work, ignore_errors=True)
            except Failure as failure:
                failures += 1
                display.screenshot_all(os.path.join(work, "screen.png"))
                print(f"FAIL {scenario.__name__}: {failure} (files in {work})", flush=True)
            finally:
                for program in ctx.programs:
                    program.kill()
    finally:
        display.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
