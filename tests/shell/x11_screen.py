"""A private Xvfb screen for the desktop end-to-end test, driven with xdotool.
With a GDK scale above 1 the program draws every logical pixel as scale x
scale device pixels, as on a high-density X11 screen."""
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import tempfile

from e2e_support import Failure, check


class X11Screen:
    def __init__(self, gdk_scale=1):
        self.scale = gdk_scale
        self.description = "Xvfb" if gdk_scale == 1 else f"Xvfb with GDK_SCALE={gdk_scale}"
        # The committed reference image is this screen's at scale 1.
        self.takes_the_reference = gdk_scale == 1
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
        if gdk_scale != 1:
            self.env["GDK_SCALE"] = str(gdk_scale)

    def close(self):
        self.server.terminate()
        self.server.wait(timeout=10)
        shutil.rmtree(self.home, ignore_errors=True)

    def work_folder(self):
        return tempfile.mkdtemp(prefix="oe2e", dir="/tmp")

    def start(self, program, env=None, args=()):
        return subprocess.Popen([program, *args], env=env or self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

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
        """In logical pixels; X11 itself counts device pixels."""
        info = self.tool("xwininfo", "-id", str(window))
        fields = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
        return int(fields["Width"]) // self.scale, int(fields["Height"]) // self.scale

    def focus(self, window):
        self.tool("xdotool", "windowfocus", "--sync", str(window))

    def keys(self, *keys):
        self.tool("xdotool", "key", "--delay", "60", *keys)

    def type_text(self, text):
        # Slower than a person would: the chooser's autocompletion drops
        # characters typed faster than about one per 80 ms.
        self.tool("xdotool", "type", "--delay", "90", text)

    def screenshot(self, window, path):
        """The window's inside, in device pixels."""
        self.tool("import", "-window", str(window), path)

    def screenshot_all(self, path):
        self.tool("import", "-window", "root", path, check_status=False)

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
