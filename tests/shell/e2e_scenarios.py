"""The desktop program's end-to-end scenarios, the same on every screen: each
starts its own copy of the real `onsetra` and drives it the way a person would,
with keys, dialogs and typed paths. A screen (x11_screen, sway_screen) supplies
the display, the keyboard and the window facts in its own terms."""
import os
import shutil
import subprocess
import time

from e2e_support import Failure, check, wait_for

TITLE = "Onsetra"
RECOMMENDATION_TITLE = "Onsetra Recommendation"
WIDTH, HEIGHT = 860, 420
# Differing pixels (after a 5% colour fuzz) allowed between the window and the
# reference: anti-aliased text may shift by a pixel between font builds.
SCREENSHOT_TOLERANCE = WIDTH * HEIGHT // 100
# The reference compared at an eighth of its size, on other screens than the
# one it was taken on: the button alone missing would be some 160 pixels.
REDUCED_GEOMETRY = f"{WIDTH // 8}x{HEIGHT // 8}!"
REDUCED_TOLERANCE = (WIDTH // 8) * (HEIGHT // 8) // 100
# How much stronger the edges of a window drawn at the screen's scale must be
# than those of the 1x reference simply enlarged to the same size.
SHARPNESS_MARGIN = 1.3


class Program:
    """One running copy of onsetra and its main window."""

    def __init__(self, display, onsetra):
        self.display = display
        self.process = display.start(onsetra)
        self.window = wait_for("the Onsetra window", self._find_main_window)

    def _find_main_window(self):
        check(self.process.poll() is None, f"onsetra exited early: {self.process.poll()}")
        for window in self.display.visible_windows(self.process.pid):
            if self.display.window_name(window) == TITLE:
                return window
        return None

    def dialogs(self):
        return [w for w in self.display.visible_windows(self.process.pid) if w != self.window]

    def wait_for_dialog(self, what, timeout=45.0):
        dialog = wait_for(what, lambda: (self.dialogs() or [None])[0], timeout)
        self.display.focus(dialog)
        return dialog

    def wait_for_no_dialog(self, what):
        wait_for(what, lambda: not self.dialogs())

    def wait_until_gone(self, dialog, what, timeout=45.0):
        # Another dialog may follow at once, so wait for this one by its id.
        wait_for(what, lambda: dialog not in self.dialogs(), timeout)

    def press_run_button(self):
        # From the start of the document: EN, ES, then the run button.
        self.display.focus(self.window)
        wait_for_page_ready(self.display, self.window)
        self.display.keys("Tab", "Tab", "Tab", "Return")

    def pick_file(self, path):
        dialog = self.wait_for_dialog("the open dialog")
        # The location entry may open holding the current folder ("." in the
        # home folder); the typed path replaces whatever it holds.
        self.display.keys("ctrl+l", "ctrl+a")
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


def image_size(path):
    out = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True)
    check(out.returncode == 0, f"identify {path} failed: {out.stderr.strip()}")
    return tuple(int(side) for side in out.stdout.split())


def resize(source, geometry, destination, image_filter=None):
    options = ["-filter", image_filter] if image_filter else []
    subprocess.run(["convert", source, *options, "-resize", geometry, destination], check=True)


def edge_strength(path):
    """Mean Laplacian response of the grey image: higher for sharper edges."""
    out = subprocess.run(["convert", path, "-colorspace", "Gray", "-define", "convolve:scale=!",
                          "-morphology", "Convolve", "Laplacian:0", "-format", "%[fx:mean]", "info:"],
                         capture_output=True, text=True)
    check(out.returncode == 0, f"edge measure of {path} failed: {out.stderr.strip()}")
    return float(out.stdout)


def finer_than_logical(path):
    """What averaging each logical pixel takes from the image: the mean error of
    the image against itself reduced to logical pixels and repeated back."""
    width, height = image_size(path)
    out = subprocess.run(["convert", path, "-filter", "Box", "-resize", f"{WIDTH}x{HEIGHT}!",
                          "-filter", "Point", "-resize", f"{width}x{height}!", "png:-"],
                         capture_output=True, check=True)
    result = subprocess.run(["compare", "-metric", "MAE", path, "png:-", "null:"], input=out.stdout,
                            capture_output=True)
    try:
        return float(result.stderr.decode().split("(")[1].split(")")[0])
    except (IndexError, ValueError):
        raise Failure(f"compare failed: {result.stderr.decode().strip()}")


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
    check(size == (WIDTH, HEIGHT), f"inner size is {size} logical pixels, not {(WIDTH, HEIGHT)}")
    shot = os.path.join(ctx.work, "window.png")
    if ctx.update_reference:
        check(ctx.display.takes_the_reference, f"the reference is not taken on {ctx.display.description}")
        wait_for_page_ready(ctx.display, program.window)
        time.sleep(1.0)  # let the fonts settle once, for the reference only
        ctx.display.screenshot(program.window, ctx.reference)
        shot = ctx.reference
    else:
        wait_for_the_reference_look(ctx, program.window, shot)
    physical = image_size(shot)
    expected = (round(WIDTH * ctx.display.scale), round(HEIGHT * ctx.display.scale))
    check(physical == expected, f"the client area is {physical} physical pixels, not {expected}")
    if ctx.display.scale > 1:
        check_drawn_at_scale(ctx, shot)
    program.close_and_wait()


def wait_for_the_reference_look(ctx, window, shot):
    """Under Xvfb at scale 1, where the reference was taken, the window matches
    it pixel for pixel (within SCREENSHOT_TOLERANCE). Other screens hint and
    place text differently (other font settings, other scales), so there both
    are compared at an eighth of the reference's size: layout, colours and the
    blocks of text, not the anti-aliasing of each letter."""
    compared, reference, tolerance = shot, ctx.reference, SCREENSHOT_TOLERANCE
    if not ctx.display.takes_the_reference:
        compared = os.path.join(ctx.work, "window-reduced.png")
        reference = os.path.join(ctx.work, "reference-reduced.png")
        resize(ctx.reference, REDUCED_GEOMETRY, reference)
        tolerance = REDUCED_TOLERANCE

    def matches():
        ctx.display.screenshot(window, shot)
        if compared != shot:
            resize(shot, REDUCED_GEOMETRY, compared)
        return differing_pixels(ctx.display, compared, reference) <= tolerance
    try:
        wait_for("the window to match the reference", matches, timeout=10)
    except Failure:
        count = differing_pixels(ctx.display, compared, reference)
        raise Failure(f"{count} pixels differ from {reference} (kept {compared}){missing_typeface_note()}")


def missing_typeface_note():
    """The references are drawn in the page's typeface, Inter; without it the
    text falls back to another face and no reference can match."""
    listed = subprocess.run(["fc-list", ":family=Inter", "family"], capture_output=True, text=True)
    return "" if listed.stdout.strip() else "; the font Inter is not installed (Debian's fonts-inter)"


def check_drawn_at_scale(ctx, shot):
    """A page drawn for the scale has edges as fine as the physical pixels. The
    1x reference enlarged to the same size stands for the two ways an enlarged
    1x image looks: smoothly (blurred edges) and by repeating pixels (blocks)."""
    width, height = image_size(shot)
    smooth = os.path.join(ctx.work, "reference-enlarged-smoothly.png")
    blocky = os.path.join(ctx.work, "reference-enlarged-blocky.png")
    resize(ctx.reference, f"{width}x{height}!", smooth, "Triangle")
    resize(ctx.reference, f"{width}x{height}!", blocky, "Point")
    scale = f"{ctx.display.scale:g}"
    drawn, blurred = edge_strength(shot), edge_strength(smooth)
    check(drawn > SHARPNESS_MARGIN * blurred,
          f"the page looks enlarged, not drawn at scale {scale}: edge strength {drawn:.5f} against "
          f"{blurred:.5f} for the smoothly enlarged 1x reference (kept {shot})")
    detail, repeated = finer_than_logical(shot), finer_than_logical(blocky)
    check(detail > SHARPNESS_MARGIN * repeated,
          f"the page looks enlarged, not drawn at scale {scale}: detail finer than a logical pixel "
          f"{detail:.5f} against {repeated:.5f} for the 1x reference's pixels repeated (kept {shot})")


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


def check_no_dialog_follows(program, after):
    """Waits longer than the pacing texts, then checks that no dialog came
    after `after`."""
    time.sleep(5)
    check(not program.dialogs(), f"a dialog appeared after {after}")


def cancelling_the_open_dialog_saves_nothing(ctx):
    program = ctx.start()
    program.press_run_button()
    program.wait_for_dialog("the open dialog")
    program.display.keys("Escape")
    program.wait_for_no_dialog("the open dialog to close")
    check_no_dialog_follows(program, "the open dialog was cancelled")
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
    check_no_dialog_follows(program, "No")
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
    # An empty runtime folder of its own: GDK falls back to the socket
    # wayland-0 there, which must not find the session's compositor.
    env["XDG_RUNTIME_DIR"] = ctx.work
    process = ctx.display.start(ctx.onsetra, env=env)
    try:
        _, stderr = process.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        raise Failure("onsetra kept running without a display")
    check(process.returncode != 0, "exit status 0 without a display")
    check(stderr.startswith("error while running Onsetra application: "), f"stderr was {stderr!r}")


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
    def __init__(self, display, paths, update_reference, work):
        self.display, self.work = display, work
        self.onsetra, self.cli, self.examples, self.reference = paths
        self.update_reference = update_reference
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
