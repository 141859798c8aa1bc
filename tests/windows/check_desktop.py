#!/usr/bin/env python3
"""The desktop program onsetra.exe under Wine, in a throw-away Wine prefix.
Wine has no WebView2 runtime, so first the program must show its message box
about the missing runtime (read back by message_box_reader.exe) and end with a
non-zero status. Then the stand-in runtime DLL (standin_runtime/) is installed
where the runtime's registration points, and the start-up, the page's serving,
the bridge, the navigation guard and the two commands with their dialogs
(answered by file_dialog_driver.exe and message_box_reader.exe) are checked in
what the stand-in recorded.
Links the program hands to the system arrive at Wine's browser launcher, which
the prefix points at a recording script.
    check_desktop.py --program EXE --runtime DLL --reader EXE --driver EXE --source DIR"""
import argparse
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

from check_tally import check, report

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver64"
CLIENT = r"Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
REGISTRATIONS = {
    "machine, 32-bit view": rf"HKLM\SOFTWARE\WOW6432Node\{CLIENT}",
    "machine": rf"HKLM\SOFTWARE\{CLIENT}",
    "user": rf"HKCU\SOFTWARE\{CLIENT}",
}
VERSION = "120.0.2210.91"
ORIGIN = "https://app.onsetra.invalid"
RUNTIME_MISSING = "Could not find the WebView2 Runtime."
DOWNLOAD = "https://developer.microsoft.com/microsoft-edge/webview2/"


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


class Prefix:
    def __init__(self, folder):
        self.env = dict(os.environ, WINEPREFIX=str(folder / "prefix"), WINEDEBUG="-all",
                        WINELOADER=WINE, LC_ALL="C.UTF-8",
                        WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d")
        subprocess.run([WINE, "wineboot", "--init"], env=self.env, capture_output=True)
        subprocess.run([WINESERVER, "--wait"], env=self.env)

    def wine(self, *arguments, **options):
        return subprocess.run([WINE, *arguments], env=self.env, capture_output=True, **options)

    def register(self, key, location, version=VERSION):
        self.wine("reg", "add", key, "/v", "pv", "/d", version, "/f")
        self.wine("reg", "add", key, "/v", "location", "/d", windows_path(location), "/f")

    def unregister(self, key):
        self.wine("reg", "delete", key, "/f")

    def tool(self, *arguments):
        """A test tool's standard output, once it has ended. Into a file, not a
        pipe: a Wine process that runs on after the tool (one the program's
        dialogs started) can hold a pipe open, and its end would never come."""
        with tempfile.TemporaryFile() as output:
            subprocess.run([WINE, *arguments], env=self.env, stdout=output,
                           stderr=subprocess.DEVNULL, timeout=120)
            output.seek(0)
            # The C runtime writes its line ends as CR LF.
            return output.read().decode("utf-8", "replace").replace("\r\n", "\n")

    def run_program(self, program, extra_env=None, alongside=None):
        """The program's exit status and standard error, and what `alongside`
        (run while the program runs) returned."""
        env = dict(self.env, **(extra_env or {}))
        with tempfile.TemporaryFile() as error:
            started = subprocess.Popen([WINE, program], env=env, stdout=subprocess.DEVNULL,
                                       stderr=error)
            read = alongside() if alongside else None
            status = None  # a program that does not end has none
            try:
                status = started.wait(timeout=120)
            except subprocess.TimeoutExpired:
                started.kill()
                started.wait()
            error.seek(0)
            return status, error.read().decode("utf-8", "replace"), read

    def stop(self):
        subprocess.run([WINESERVER, "--kill"], env=self.env)

    def set_scale(self, dpi):
        """The display's scale for the next programs (96 is 100 percent); Wine
        reads it when its server starts."""
        self.wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                  "REG_DWORD", "/d", str(dpi), "/f")
        self.stop()


def check_runtime_missing(prefix, args, case):
    status, error, read = prefix.run_program(
        args.program, alongside=lambda: prefix.tool(args.reader, "60"))
    lines = (read or "").splitlines()
    check(len(lines) >= 2 and lines[0] == "Onsetra",
          f"{case}: a message box titled Onsetra, read {read!r}")
    text = "\n".join(lines[1:])
    check(text.startswith(RUNTIME_MISSING), f"{case}: the box begins {RUNTIME_MISSING!r}: {text!r}")
    check(DOWNLOAD in text, f"{case}: the box says where to get the runtime")
    check(status not in (None, 0), f"{case}: non-zero exit status, got {status}")
    check(len(error.splitlines()) == 1, f"{case}: one line on standard error, got {error!r}")


def install_standin(folder, runtime):
    """A runtime folder as the installer leaves it: <location>\\<version>\\EBWebView\\x64."""
    target = folder / VERSION / "EBWebView" / "x64"
    target.mkdir(parents=True)
    shutil.copy(runtime, target / "EmbeddedBrowserWebView.dll")


def answer_dialogs(prefix, args, work):
    """What the user does with the commands' dialogs: picks an input whose
    target is established, answers Yes to the question, cancels the next pick
    and saves to a new file. The captions and the question, as read."""
    source = pathlib.Path(args.source)
    return [
        prefix.tool(args.driver, "60", windows_path(source / "examples" / "established.xml")),
        prefix.tool(args.reader, "60", "yes"),
        prefix.tool(args.driver, "60", "--cancel"),
        prefix.tool(args.driver, "60", windows_path(work / "saved.xml")),
    ]


def run_with_standin(prefix, args, work, case, extra_env=None, alongside=None):
    out = work / f"out-{len(list(work.glob('out-*')))}"
    out.mkdir()
    log = out / "log.txt"
    env = {"ONSETRA_STANDIN_LOG": windows_path(log), "ONSETRA_STANDIN_OUT": windows_path(out)}
    env.update(extra_env or {})
    status, error, read = prefix.run_program(args.program, env, alongside)
    check(status == 0, f"{case}: exit status 0, got {status} ({error!r})")
    recorded = log.read_text(encoding="utf-8").splitlines() if log.exists() else []
    if alongside:
        check_dialogs(recorded, read, work, pathlib.Path(args.source))
    check(bool(recorded) and recorded[0].startswith("environment requested: check 1, runtime kind "
                                                    "0, options none, user data folder "),
          f"{case}: the environment requested from the runtime, got {recorded[:1]}")
    return recorded, out


def position(lines, wanted):
    return lines.index(wanted) if wanted in lines else -1


def check_dialogs(lines, read, work, source):
    read = read or ["", "", "", ""]
    check(read[0].strip() != "", f"the open dialog appeared: {read[0]!r}")
    question = ("Onsetra Recommendation\nOnsetra determined that Work/Codex execution is not "
                "required.\n\nThe target capability is already established as working.\n\n"
                "Do you want to continue anyway?\n")
    check(read[1] == question, f"the established target's question, asked once: {read[1]!r}")
    check(read[2].strip() != "" and read[3].strip() != "",
          f"the second open dialog and the save dialog appeared: {read[2:]}")
    answers = [json.loads(line.removeprefix("answer ")) for line in lines
               if line.startswith("answer ")]
    by_id = {answer["id"]: answer for answer in answers}
    golden = (source / "tests/golden/established.package.xml").read_text(encoding="utf-8")
    check(by_id.get(7) == {"id": 7, "ok": True, "value": golden},
          f"after Yes the package built anyway: {str(by_id.get(7))[:200]}")
    check(by_id.get(8) == {"id": 8, "ok": True, "value": "CANCELLED"},
          f"a cancelled pick answers CANCELLED: {by_id.get(8)}")
    check(by_id.get(9) == {"id": 9, "ok": True, "value": "PACKAGE_SAVED"},
          f"the save answers PACKAGE_SAVED: {by_id.get(9)}")
    saved = work / "saved.xml"
    check(saved.exists() and saved.read_bytes() == "<p>é</p>\n".encode(),
          "the package text saved unchanged")


def check_whole_run(lines, out, links, source):
    start = f"{ORIGIN}/index.html"
    check(lines[0].endswith(r"\AppData\Local\com.quillbay.onsetra"),
          f"user data folder per user, named by the application id: {lines[0]!r}")
    check(not [line for line in lines if line.startswith("unexpected call")],
          f"no call outside the stand-in's set: {[l for l in lines if 'unexpected' in l]}")
    check("controller requested for a window" in lines, "the controller asked for the window")
    bounds = [line for line in lines if line.startswith("bounds ")]
    check(bool(bounds) and all(line.endswith("equal the client area") for line in bounds),
          f"controller bounds equal the client area: {bounds}")
    check(bounds[:1] == ["bounds 860x420 equal the client area"],
          f"860x420 at 100 percent: {bounds[:1]}")
    check("background #0b1020 alpha 255" in lines, "the page's colour behind the first frame")
    check("resource filter * context 0" in lines, "every request passes the resource filter")
    script = position(lines, "script added")
    navigate = position(lines, f"navigate {start} after the script")
    check(0 <= script < navigate, "the bridge script added before the start page is requested")
    check(position(lines, "handler WebMessageReceived added") < navigate,
          "the message handler registered before navigation")
    check(f"navigation {start} by a script allowed" in lines, "the start page is allowed")
    for name in ("index.html", "main.js", "styles.css"):
        served = (out / f"served-{name}").read_bytes() if (out / f"served-{name}").exists() else None
        check(served == (source / "ui" / name).read_bytes(), f"{name} served byte for byte")
    for name, kind in (("index.html", "text/html"), ("main.js", "text/javascript"),
                       ("styles.css", "text/css")):
        check(f"served {ORIGIN}/{name} status 200 headers Content-Type: {kind}||Cache-Control: "
              "no-store" in lines, f"{name} served as {kind}")
    check(f"served {ORIGIN}/missing.js status 404 headers " in lines, "an unknown asset is 404")
    check("served https://example.com/tracker.js status 403 headers " in lines,
          "another origin's request is refused, never fetched")
    bridge = (out / "bridge.js").read_bytes() if (out / "bridge.js").exists() else None
    check(bridge == (source / "src/shell/win32_webview2/command_bridge.js").read_bytes(),
          "the bridge script injected is command_bridge.js")
    answers = [line for line in lines if line.startswith("answer ")][:4]
    missing_xml = "save_onsetra_package needs a text argument 'xml'."
    expected = [
        f'answer {{"error":"{missing_xml}","id":1,"ok":false}}',
        f'answer {{"error":"{missing_xml}","id":2,"ok":false}}',
        'answer {"error":"Unknown command \'delete_everything\'.","id":3,"ok":false}',
        'answer {"error":"Malformed command call.","id":4,"ok":false}',
    ]
    check(answers == expected, f"answers to the posted calls, and none to the others: {answers}")
    for uri, by in (("https://example.com/elsewhere", "by the user"),
                    ("https://example.com/scripted", "by a script"),
                    ("file:///C:/windows/win.ini", "by the user")):
        check(f"navigation {uri} {by} cancelled" in lines, f"navigation to {uri} {by} refused")
    check("new window https://example.org/window handled" in lines, "no new window")
    # Wine's launcher runs each link in a process of its own, in no fixed order.
    check(sorted(links) == ["https://example.com/elsewhere", "https://example.org/window"],
          f"only the user's external links handed to the system's handler: {links}")
    for event in ("NavigationStarting", "NewWindowRequested", "WebMessageReceived",
                  "WebResourceRequested"):
        check(f"handler {event} released, references left 0" in lines,
              f"the {event} handler's references balanced")
    check(position(lines, "closing the window") < position(lines, "controller closed"),
          "the controller closed with the window")
    check(lines[-1:] == ["objects still referenced at exit: 0"],
          f"every runtime object released by the end: {lines[-1:]}")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--program", "--runtime", "--reader", "--driver", "--source"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    source = pathlib.Path(args.source)
    with tempfile.TemporaryDirectory() as folder:
        work = pathlib.Path(folder)
        prefix = Prefix(work)
        try:
            check_runtime_missing(prefix, args, "no runtime registered")
            empty = work / "empty-runtime"
            empty.mkdir()
            prefix.register(REGISTRATIONS["machine"], empty)
            check_runtime_missing(prefix, args, "registered runtime without its DLL")
            prefix.unregister(REGISTRATIONS["machine"])
            prefix.register(REGISTRATIONS["user"], empty, "0.0.0.0")
            check_runtime_missing(prefix, args, "runtime registered as uninstalled")
            prefix.unregister(REGISTRATIONS["user"])

            runtime = work / "runtime"
            install_standin(runtime, args.runtime)
            links = work / "links.txt"
            launcher = work / "record-link.sh"
            launcher.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{links}"\n')
            launcher.chmod(0o755)
            prefix.wine("reg", "add", r"HKCU\Software\Wine\WineBrowser", "/v", "Browsers", "/d",
                        str(launcher), "/f")
            for case, key in REGISTRATIONS.items():
                # One run at 150 percent: the inside stays 860 by 420 logical pixels.
                scaled = case == "machine"
                if scaled:
                    prefix.set_scale(144)
                prefix.register(key, runtime)
                whole = case == "machine, 32-bit view"
                lines, out = run_with_standin(
                    prefix, args, work, f"registered for the {case}",
                    {"ONSETRA_STANDIN_DIALOGS": "1"} if whole else None,
                    (lambda: answer_dialogs(prefix, args, work)) if whole else None)
                prefix.unregister(key)
                if scaled:
                    bounds = [line for line in lines if line.startswith("bounds ")]
                    check(bounds[:1] == ["bounds 1290x630 equal the client area"],
                          f"1290 by 630 physical pixels at 150 percent: {bounds[:1]}")
                    prefix.set_scale(96)
                if whole:
                    # Wine's launcher runs apart from the program; let it finish.
                    subprocess.run([WINESERVER, "--wait"], env=prefix.env, timeout=60)
                    recorded = links.read_text().splitlines() if links.exists() else []
                    check_whole_run(lines, out, recorded, source)
            override = {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": windows_path(runtime / VERSION)}
            run_with_standin(prefix, args, work, "the folder override", override)
        finally:
            prefix.stop()
    return report()


if __name__ == "__main__":
    sys.exit(main())
