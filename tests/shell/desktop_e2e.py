#!/usr/bin/env python3
"""Drives the real `onsetra` program under Xvfb the way a person would: keys,
dialogs, typed paths. Each scenario starts its own copy of the program.

Usage: desktop_e2e.py ONSETRA ONSETRA_CLI EXAMPLES_DIR REFERENCE_PNG [--update-reference]
"""
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import sys
import tempfile
import time

TITLE = "Onsetra"
RECOMMENDATION_TITLE = "Onsetra Recommendation"
WIDTH, HEIGHT = 860, 420
# Differing pixels (after a 5% colour fuzz) allowed between the window and the
# reference: anti-aliased text may shift by a pixel between font builds.
SCREENSHOT_TOLERANCE = WIDTH * HEIGHT // 100


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, timeout=15.0):
    """Polls `probe` until it returns something truthy; fails naming `what`."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(0.05)


class Display:
    """A private Xvfb screen, large enough for the file chooser."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-noreset", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        check(number, "Xvfb did not start")
        self.name = f":{number}"
        self.home = tempfile.mkdtemp(prefix="onsetra-e2e-home-")
        # The web view and the file chooser need nothing from the program; the
        # test gives them a quiet, throw-away environment.
        self.env = dict(os.environ, DISPLAY=self.name, GSETTINGS_BACKEND="memory",
                        HOME=self.home, XDG_RUNTIME_DIR=self.home, NO_AT_BRIDGE="1")
        self.env.pop("WAYLAND_DISPLAY", None)

    def close(self):
        self.server.terminate()
        self.server.wait(timeout=10)
        shutil.rmtree(self.home, ignore_errors=True)

    def tool(self, *args, check_status=True):
        result = subprocess.run(list(args), env=self.env, capture_output=True, text=True)
        if check_status and result.returncode != 0:
            raise Failure(f"{' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def visible_windows(self, pid):
        out = self.tool("xdotool", "search", "--onlyvisible", "--pid", str(pid), check_status=False)
        return [int(w) for w in out.split()]

    def window_name(self, window):
        return self.tool("xdotool", "getwindowname", str(window), check_status=False).strip()

    def inner_size(self, window):
        info = self.tool("xwininfo", "-id", str(window))
        fields = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
        return int(fields["Width"]), int(fields["Height"])

    def focus(self, window):
        self.tool("xdotool", "windowfocus", "--sync", str(window))

    def keys(self, *keys):
        self.tool("xdotool", "key", "--delay", "60", *keys)

    def type_text(self, text):
        # Slower than a person would: the chooser's autocompletion drops
        # characters typed faster than about one per 80 ms.
        self.tool("xdotool", "type", "--delay", "90", text)

    def screenshot(self, window, path):
        self.tool("import", "-window", str(window), path)

    def close_window(self, window):
        """What the title bar's close button does: WM_DELETE_WINDOW."""
        send_delete_window(self.name, window)


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def send_delete_window(display_name, window):
    # There is no window manager on the test screen and this xdotool has no
    # windowquit, so the close request is sent as a window manager would.
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(display_name.encode())
    check(display, f"cannot open {display_name}")
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


class Program:
    """One running copy of onsetra and its main window."""

    def __init__(self, display, onsetra):
        self.display = display
        self.process = subprocess.Popen([onsetra], env=display.env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.window = wait_for("the Onsetra window", self._find_main_window)

    def _find_main_window(self):
        check(self.process.poll() is None, f"onsetra exited early: {self.process.poll()}")
        for window in self.display.visible_windows(self.process.pid):
            if self.display.window_name(window) == TITLE:
                return window
        return None

    def dialogs(self):
        return [w for w in self.display.visible_windows(self.process.pid) if w != self.window]

    def wait_for_dialog(self, what, timeout=15.0):
        dialog = wait_for(what, lambda: (self.dialogs() or [None])[0], timeout)
        self.display.focus(dialog)
        return dialog

    def wait_for_no_dialog(self, what):
        wait_for(what, lambda: not self.dialogs())

    def wait_until_gone(self, dialog, what, timeout=15.0):
        # Another dialog may follow at once, so wait for this one by its id.
        wait_for(what, lambda: dialog not in self.dialogs(), timeout)

    def press_run_button(self):
        # From the start of the document: EN, ES, then the run button.
        self.display.focus(self.window)
        wait_for_page_ready(self.display, self.window)
        self.display.keys("Tab", "Tab", "Tab", "Return")

    def pick_file(self, path):
        dialog = self.wait_for_dialog("the open dialog")
        self.display.keys("ctrl+l")
        self.display.type_text(path)
        self.confirm(dialog, "the open dialog to close")

    def save_as(self, path, timeout):
        dialog = self.wait_for_dialog("the save dialog", timeout)
        self.display.keys("ctrl+a")
        self.display.type_text(path)
        self.confirm(dialog, "the save dialog to close")

    def confirm(self, dialog, what):
        # When the chooser's completion list is showing, the first Return only
        # takes the completion; the next one accepts the dialog.
        for _ in range(3):
            self.display.keys("Return")
            try:
                self.wait_until_gone(dialog, what, timeout=3)
                return
            except Failure:
                pass
        raise Failure(f"timed out waiting for {what}")

    def close_and_wait(self):
        self.display.close_window(self.window)
        try:
            status = self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("onsetra kept running after its window was closed")
        check(status == 0, f"onsetra ended with status {status} after its window was closed; "
                           f"stderr: {self.process.stderr.read()}")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def mean_brightness(display, window):
    path = os.path.join(display.home, "brightness.png")
    display.screenshot(window, path)
    return float(display.tool("convert", path, "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"))


def differing_pixels(display, image, reference):
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", "5%", image, reference, "null:"],
                            env=display.env, capture_output=True, text=True)
    try:
        return int(float(result.stderr.split()[0]))
    except (IndexError, ValueError):
        raise Failure(f"compare failed: {result.stderr.strip()}")


def wait_for_page_ready(display, window):
    # The page is drawn once the card (lighter than the background) shows.
    wait_for("the page to be drawn", lambda: mean_brightness(display, window) > 0.09)


def expected_package(cli, input_path, *options):
    result = subprocess.run([cli, *options, input_path], capture_output=True)
    check(result.returncode == 0, f"onsetra-cli {input_path} failed: {result.stderr!r}")
    return result.stdout


def check_same_bytes(saved_path, expected):
    check(os.path.exists(saved_path), f"nothing was saved at {saved_path}")
    with open(saved_path, "rb") as saved:
        actual = saved.read()
    if actual != expected:
        got, want = actual.decode(errors="replace").splitlines(), expected.decode(errors="replace").splitlines()
        for number, (a, b) in enumerate(zip(got, want), 1):
            if a != b:
                raise Failure(f"saved package differs at line {number}:\n  saved: {a}\n  cli:   {b}")
        raise Failure(f"saved package has {len(got)} lines, onsetra-cli gives {len(want)}")


# ---------------------------------------------------------------- scenarios

def window_opens_dark_at_its_size_and_looks_as_committed(ctx):
    program = ctx.start()
    # Taken the moment the window is visible: the web process may still be
    # starting, and the window must already be dark then, never white.
    check(mean_brightness(ctx.display, program.window) < 0.25, "the window showed a light frame")
    check(ctx.display.window_name(program.window) == TITLE, "wrong title")
    size = ctx.display.inner_size(program.window)
    check(size == (WIDTH, HEIGHT), f"inner size is {size}, not {(WIDTH, HEIGHT)}")
    shot = os.path.join(ctx.work, "window.png")
    if ctx.update_reference:
        wait_for_page_ready(ctx.display, program.window)
        time.sleep(1.0)  # let the fonts settle once, for the reference only
        ctx.display.screenshot(program.window, ctx.reference)
    else:
        def matches():
            ctx.display.screenshot(program.window, shot)
            return differing_pixels(ctx.display, shot, ctx.reference) <= SCREENSHOT_TOLERANCE
        try:
            wait_for("the window to match the reference", matches, timeout=10)
        except Failure:
            count = differing_pixels(ctx.display, shot, ctx.reference)
            raise Failure(f"{count} pixels differ from {ctx.reference} (kept {shot})")
    program.close_and_wait()


def run_and_save_gives_the_cli_package(ctx):
    program = ctx.start()
    source = ctx.example("new-increment.xml")
    destination = os.path.join(ctx.work, "saved.xml")
    program.press_run_button()
    program.pick_file(source)
    # Three pacing texts (4.2 s) come before the save dialog.
    program.save_as(destination, timeout=20)
    wait_for("the package file", lambda: os.path.exists(destination))
    check_same_bytes(destination, expected_package(ctx.cli, source))
    program.close_and_wait()


def cancelling_the_open_dialog_saves_nothing(ctx):
    program = ctx.start()
    program.press_run_button()
    program.wait_for_dialog("the open dialog")
    program.display.keys("Escape")
    program.wait_for_no_dialog("the open dialog to close")
    # Longer than the pacing texts: no save dialog may follow a cancel.
    time.sleep(5)
    check(not program.dialogs(), "a dialog appeared after the open dialog was cancelled")
    program.close_and_wait()


def established_input_answered_no_stops(ctx):
    program = ctx.start()
    program.press_run_button()
    program.pick_file(ctx.example("established.xml"))
    dialog = program.wait_for_dialog("the recommendation dialog")
    check(ctx.display.window_name(dialog) == RECOMMENDATION_TITLE,
          f"dialog titled {ctx.display.window_name(dialog)!r}")
    program.display.keys("alt+n")
    program.wait_for_no_dialog("the recommendation dialog to close")
    time.sleep(5)
    check(not program.dialogs(), "a dialog appeared after No")
    program.close_and_wait()


def established_input_answered_yes_saves_the_continued_package(ctx):
    program = ctx.start()
    source = ctx.example("established.xml")
    destination = os.path.join(ctx.work, "continued.xml")
    program.press_run_button()
    program.pick_file(source)
    program.wait_for_dialog("the recommendation dialog")
    program.display.keys("alt+y")
    program.wait_for_no_dialog("the recommendation dialog to close")
    program.save_as(destination, timeout=20)
    wait_for("the package file", lambda: os.path.exists(destination))
    check_same_bytes(destination, expected_package(ctx.cli, source, "--continue"))
    program.close_and_wait()


def two_launches_give_two_windows(ctx):
    first, second = ctx.start(), ctx.start()
    check(first.process.pid != second.process.pid, "one process for two launches")
    check(first.window != second.window, "one window for two launches")
    first.close_and_wait()
    check(second.process.poll() is None, "closing one window ended the other copy")
    second.close_and_wait()


def without_a_display_it_fails_with_a_message(ctx):
    env = {k: v for k, v in ctx.display.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    result = subprocess.run([ctx.onsetra], env=env, capture_output=True, text=True, timeout=30)
    check(result.returncode != 0, "exit status 0 without a display")
    check(result.stderr.startswith("error while running Onsetra application: "),
          f"stderr was {result.stderr!r}")


SCENARIOS = [
    window_opens_dark_at_its_size_and_looks_as_committed,
    run_and_save_gives_the_cli_package,
    cancelling_the_open_dialog_saves_nothing,
    established_input_answered_no_stops,
    established_input_answered_yes_saves_the_continued_package,
    two_launches_give_two_windows,
    without_a_display_it_fails_with_a_message,
]


class Context:
    def __init__(self, display, args, work):
        self.display, self.work = display, work
        self.onsetra, self.cli, self.examples, self.reference = args[:4]
        self.update_reference = "--update-reference" in args
        self.programs = []

    def start(self):
        program = Program(self.display, self.onsetra)
        self.programs.append(program)
        return program

    def example(self, name):
        # Copied to a short path: every character is typed into the chooser.
        path = os.path.join(self.work, name)
        shutil.copyfile(os.path.join(self.examples, name), path)
        return path


def main(args):
    if len(args) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    selected = os.environ.get("ONSETRA_E2E_ONLY")
    display = Display()
    failures = 0
    try:
        for scenario in SCENARIOS:
            if selected and selected not in scenario.__name__:
                continue
            work = tempfile.mkdtemp(prefix="oe2e", dir="/tmp")
            ctx = Context(display, args, work)
            started = time.monotonic()
            try:
                scenario(ctx)
                print(f"PASS {scenario.__name__} ({time.monotonic() - started:.1f} s)")
                shutil.rmtree(work, ignore_errors=True)
            except Failure as failure:
                failures += 1
                display.tool("import", "-window", "root", os.path.join(work, "screen.png"),
                             check_status=False)
                print(f"FAIL {scenario.__name__}: {failure} (files in {work})")
            finally:
                for program in ctx.programs:
                    program.kill()
    finally:
        display.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
