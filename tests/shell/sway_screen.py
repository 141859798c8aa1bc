"""A private headless Wayland session for the desktop end-to-end test: sway on
the wlroots headless backend with software rendering, grim for screenshots,
wtype for keys and swaymsg for the window tree. The program runs natively on
Wayland (no Xwayland).

sway refuses to run as root, so when the test runs as root the compositor, the
program and every tool run as an unprivileged user, created on first use. The
process is started with that user's ids directly (what runuser would do), so
the pid the test holds is the program's own.
"""
import json
import os
import pwd
import shutil
import subprocess
import tempfile

from e2e_support import Failure, check, wait_for

TEST_USER = "onsetra-e2e"
APP_ID = "com.quillbay.onsetra"
# Each wtype call brings its own virtual keyboard with a keymap of just the
# keys it uses, numbered in the order they first appear. GTK 3 on Wayland does
# not always take a new keymap in before matching key bindings (Escape, Return,
# Ctrl+L, mnemonics) by key code, and never looks at a keymap's highest code.
# So every call first releases, unpressed, every key the test ever uses, in one
# fixed order ending with a key no one presses: all calls share one keymap, and
# none of the keys used is its highest. A person's keyboard keeps its keymap.
KEY_NAMES = ([chr(c) for c in range(ord("a"), ord("z") + 1)] + list("0123456789") +
             ["slash", "period", "minus", "underscore", "Tab", "Return", "Escape"])
SAME_KEYMAP = tuple(arg for name in KEY_NAMES + ["F35"] for arg in ("-p", name))
# A key sent at once can still be lost while the program takes the keymap in.
KEYMAP_SETTLES = ("-s", "200")
# A seat that loses its last keyboard makes GTK drop its own; the first keys of
# the next call then reach no one while GTK binds a new one. One keyboard stays
# for the whole session, holding the same keymap.
KEYBOARD_STAYS = ("-s", str(3600 * 1000))
# Large enough, in logical pixels, for the file chooser at every scale.
LOGICAL_OUTPUT = (1280, 800)


def unprivileged_user():
    """(uid, gid) to run the session as: the caller itself unless it is root."""
    if os.geteuid() != 0:
        return os.geteuid(), os.getegid()
    try:
        entry = pwd.getpwnam(TEST_USER)
    except KeyError:
        # Another test run may create the same user at the same moment; only
        # a user that still does not exist afterwards is a failure.
        subprocess.run(["useradd", "--system", "--user-group", "--no-create-home",
                        "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin", TEST_USER],
                       capture_output=True)
        try:
            entry = pwd.getpwnam(TEST_USER)
        except KeyError:
            raise Failure(f"cannot create the user {TEST_USER}")
    return entry.pw_uid, entry.pw_gid


class SwayScreen:
    def __init__(self, scale):
        self.scale = scale
        self.description = f"sway, output scale {scale:g}"
        self.takes_the_reference = False
        self.uid, self.gid = unprivileged_user()
        self.session = tempfile.mkdtemp(prefix="onsetra-e2e-sway-")
        self.home = os.path.join(self.session, "home")
        runtime = os.path.join(self.session, "runtime")
        for folder in (self.home, runtime):
            os.mkdir(folder, 0o700)
        self._own(self.session, self.home, runtime)
        config = os.path.join(self.session, "config")
        width, height = (round(side * scale) for side in LOGICAL_OUTPUT)
        with open(config, "w") as out:
            out.write(f"xwayland disable\n"
                      f"output HEADLESS-1 mode {width}x{height} scale {scale:g}\n"
                      f"for_window [app_id=\"{APP_ID}\"] floating enable\n")
        base = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                "XDG_RUNTIME_DIR": runtime, "LANG": os.environ.get("LANG", "C.UTF-8")}
        compositor_env = dict(base, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                              WLR_RENDERER="pixman")
        self.log = open(os.path.join(self.session, "sway.log"), "w")
        self.compositor = self._popen(["sway", "--config", config], compositor_env,
                                      stdout=self.log, stderr=self.log)
        socket = wait_for("sway's Wayland socket", lambda: self._socket_in(runtime), timeout=20)
        ipc = wait_for("sway's IPC socket", lambda: self._ipc_socket_in(runtime), timeout=20)
        # The test's environment is the program's too, less any X11 display.
        self.env = dict(base, WAYLAND_DISPLAY=socket, SWAYSOCK=ipc, GSETTINGS_BACKEND="memory",
                        NO_AT_BRIDGE="1")
        self.program_copies = {}
        self.keyboard = self._popen(["wtype", *SAME_KEYMAP, *KEYBOARD_STAYS], self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _own(self, *paths):
        for path in paths:
            os.chown(path, self.uid, self.gid)

    def _popen(self, args, env, **kwargs):
        if os.geteuid() == 0:
            kwargs.update(user=self.uid, group=self.gid, extra_groups=[])
        return subprocess.Popen(args, env=env, cwd=self.session, **kwargs)

    def _socket_in(self, runtime):
        check(self.compositor.poll() is None, f"sway exited early; see {self.log.name}")
        names = [n for n in os.listdir(runtime) if n.startswith("wayland-") and not n.endswith(".lock")]
        return names[0] if names else None

    def _ipc_socket_in(self, runtime):
        names = [n for n in os.listdir(runtime) if n.startswith("sway-ipc.")]
        return os.path.join(runtime, names[0]) if names else None

    def close(self):
        self.keyboard.kill()
        self.keyboard.wait()
        self.compositor.terminate()
        try:
            self.compositor.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.compositor.kill()
            self.compositor.wait()
        self.log.close()
        shutil.rmtree(self.session, ignore_errors=True)

    def work_folder(self):
        folder = tempfile.mkdtemp(prefix="oe2e", dir="/tmp")
        self._own(folder)
        return folder

    def start(self, program, env=None, args=()):
        # The build folder may be closed to other users (a checkout under
        # /root): the program, page and icons inside, runs from a copy.
        copy = self.program_copies.get(program)
        if copy is None:
            copy = os.path.join(self.session, f"program-{len(self.program_copies)}")
            shutil.copyfile(program, copy)
            os.chmod(copy, 0o755)
            self.program_copies[program] = copy
        return self._popen([copy, *args], env or self.env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)

    def tool(self, *args, check_status=True):
        process = self._popen(list(args), self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True)
        out, err = process.communicate(timeout=60)
        if check_status and process.returncode != 0:
            raise Failure(f"{' '.join(args)} failed: {err.strip()}")
        return out

    def _views(self):
        tree = json.loads(self.tool("swaymsg", "--raw", "--type", "get_tree"))
        views, pending = [], [tree]
        while pending:
            node = pending.pop()
            if node.get("pid"):
                views.append(node)
            pending.extend(node.get("nodes", []) + node.get("floating_nodes", []))
        return views

    def _view(self, window):
        for view in self._views():
            if view["id"] == window:
                return view
        raise Failure(f"window {window} is gone")

    def visible_windows(self, pid):
        return sorted(view["id"] for view in self._views() if view["pid"] == pid and view.get("visible"))

    def window_name(self, window):
        try:
            return self._view(window).get("name") or ""
        except Failure:
            return ""

    def inner_size(self, window):
        """In logical pixels, as the compositor lays the window out."""
        inner = self._view(window)["window_rect"]
        return inner["width"], inner["height"]

    def _inner_geometry(self, window):
        view = self._view(window)
        outer, inner = view["rect"], view["window_rect"]
        return f"{outer['x'] + inner['x']},{outer['y'] + inner['y']} {inner['width']}x{inner['height']}"

    def focus(self, window):
        self.tool("swaymsg", f"[con_id={window}]", "focus")
        wait_for("the window to take the focus", lambda: self._view(window).get("focused"), timeout=5)

    def keys(self, *keys):
        """Keys in xdotool's notation: "Return", "ctrl+l", "alt+n"."""
        args = [*SAME_KEYMAP, *KEYMAP_SETTLES]
        for key in keys:
            *modifiers, name = key.split("+")
            for modifier in modifiers:
                args += ["-M", modifier]
            args += ["-k", name]
            for modifier in modifiers:
                args += ["-m", modifier]
            args += ["-s", "60"]
        self.tool("wtype", *args)

    def type_text(self, text):
        # As slow as under X11: the chooser's autocompletion drops characters
        # typed faster than about one per 80 ms.
        self.tool("wtype", *SAME_KEYMAP, *KEYMAP_SETTLES, "-d", "90", text)

    def screenshot(self, window, path):
        """The window's inside, in physical pixels: grim takes the output's scale."""
        self.tool("grim", "-g", self._inner_geometry(window), path)

    def screenshot_all(self, path):
        self.tool("grim", path, check_status=False)

    def close_window(self, window):
        """What the title bar's close button does: the compositor asks the window to close."""
        self.tool("swaymsg", f"[con_id={window}]", "kill")
