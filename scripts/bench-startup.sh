#!/usr/bin/env bash
# Start-up of the desktop program beside the floor of its stack, a minimal
# WebKitGTK program (bench/webkit_floor.cpp), and beside the same floor showing
# the program's own page (its three files made into one), which tells the page's
# cost from the program's. They are launched in turn, the order rotated every
# round, and each reports when its window was mapped, its page loaded, its page
# was first painted with content (first contentful paint) and its page settled
# (the frame after the first one drawn once the document and its deferred
# scripts had run); the script prints the medians of those moments, counted
# from just before the process was spawned.
#   scripts/bench-startup.sh [BUILD_DIR] [RUNS]
# RUNS is the number of launches of each program counted (default 15); one more
# round warms the disk cache first. On Xvfb by default; ONSETRA_BENCH_WAYLAND=
# SCALE runs them in a headless sway session at that output scale instead.
# Variables such as WEBKIT_DISABLE_DMABUF_RENDERER=1 pass through to all;
# ONSETRA_BENCH_VARIANT="NAME=VALUE ..." adds each program once more with those
# variables set, in the same alternation, so a setting is judged in one run.
# Uses onsetra-startup-probe, which differs from the shipped program only in
# printing those moments. Without BUILD_DIR the `startup-probe` preset is
# configured and built in build-startup/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ge 1 ]; then
  build_dir=$1
else
  build_dir=$root/build-startup
  (cd "$root" && cmake --preset startup-probe >/dev/null)
fi
runs=${2:-15}

cmake --build "$build_dir" -j2 --target onsetra onsetra-startup-probe onsetra-webkit-floor >/dev/null

python3 - "$root" "$build_dir" "$runs" <<'PY'
import os, select, shutil, statistics, subprocess, sys, tempfile, time

root, build_dir, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
sys.path.insert(0, os.path.join(root, "tests", "shell"))
floor = os.path.join(build_dir, "bench", "onsetra-webkit-floor")


def page_in_one_file(ui_dir, scratch):
    """The program's page as one HTML file, style sheet and module script
    inlined, for the floor to show: what the floor then costs more is the page's
    own cost, and what the program costs beyond that is the program's."""
    def read(name):
        with open(os.path.join(ui_dir, name), encoding="utf-8") as f:
            return f.read()
    page = read("index.html")
    for tag, inline in (('<link rel="stylesheet" href="styles.css" />', f"<style>{read('styles.css')}</style>"),
                        ('<script type="module" src="/main.js" defer></script>',
                         f'<script type="module">{read("main.js")}</script>')):
        if tag not in page:
            sys.exit(f"index.html no longer holds {tag}: update page_in_one_file")
        page = page.replace(tag, inline)
    path = os.path.join(scratch, "page.html")
    with open(path, "w", encoding="utf-8") as f:
        f.write(page)
    os.chmod(scratch, 0o755)  # read by the session's user under sway
    os.chmod(path, 0o644)
    return path


scratch = tempfile.mkdtemp(prefix="onsetra-bench-")
# name: (program, arguments)
binaries = {"onsetra": (os.path.join(build_dir, "onsetra-startup-probe"), ()),
            "floor": (floor, ()),
            "floor showing the program's page": (floor, ("--page", page_in_one_file(os.path.join(root, "ui"), scratch)))}
programs = {name: (path, args, {}) for name, (path, args) in binaries.items()}
variant = dict(item.split("=", 1) for item in os.environ.get("ONSETRA_BENCH_VARIANT", "").split())
if variant:
    label = " ".join(f"{k}={v}" for k, v in variant.items())
    for name, (path, args) in binaries.items():
        programs[f"{name} with {label}"] = (path, args, variant)
marks_wanted = ("window-mapped", "page-loaded", "page-painted", "page-settled")

wayland_scale = os.environ.get("ONSETRA_BENCH_WAYLAND")
if wayland_scale:
    from sway_screen import SwayScreen
    screen = SwayScreen(float(wayland_scale))
else:
    from x11_screen import X11Screen
    screen = X11Screen()
passed_on = {k: v for k, v in os.environ.items() if k.startswith(("WEBKIT_", "GDK_", "LIBGL_"))}
screen.env.update(passed_on)


def launch(name):
    path, args, extra = programs[name]
    started_us = time.time_ns() // 1000
    program = screen.start(path, dict(screen.env, **extra), args)
    marks = {}
    deadline = time.monotonic() + 30
    pending = b""
    # Read straight from the pipe, so that a program that hangs silently
    # cannot hang the bench with it.
    while len(marks) < len(marks_wanted):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([program.stderr], [], [], left)[0]:
            break
        piece = os.read(program.stderr.fileno(), 4096)
        if not piece:
            break
        *lines, pending = (pending + piece).split(b"\n")
        for line in lines:
            parts = line.decode(errors="replace").split()
            if len(parts) == 2 and parts[0] in marks_wanted:
                marks[parts[0]] = (int(parts[1]) - started_us) / 1e6
    program.kill()
    program.wait()
    if len(marks) != len(marks_wanted):
        sys.exit(f"{name}: the program did not report every moment: {marks}")
    return marks


results = {name: {mark: [] for mark in marks_wanted} for name in programs}
try:
    for run in range(runs + 1):
        names = list(programs)
        shift = run % len(names)  # each program takes each place in turn
        order = names[shift:] + names[:shift]
        for name in order:
            marks = launch(name)
            if run > 0:  # the first round warms the disk cache
                for mark in marks_wanted:
                    results[name][mark].append(marks[mark])
finally:
    screen.close()
    shutil.rmtree(scratch, ignore_errors=True)

with open("/proc/loadavg") as load:
    load_average = " ".join(load.read().split()[:3])
print(f"screen: {screen.description}; {runs} launches of each, alternating; "
      f"load average before the summary {load_average}")
if passed_on:
    print("environment: " + " ".join(f"{k}={v}" for k, v in sorted(passed_on.items())))
for mark in marks_wanted:
    floor = statistics.median(results["floor"][mark])
    print(f"start -> {mark} (median, min, max; ratio of medians to the floor's):")
    for name, by_mark in results.items():
        times = by_mark[mark]
        print(f"  {name:60} {statistics.median(times):.3f} s  {min(times):.3f}  {max(times):.3f}  "
              f"x{statistics.median(times) / floor:.2f}")

with tempfile.TemporaryDirectory() as scratch:
    stripped = os.path.join(scratch, "onsetra")
    shutil.copyfile(os.path.join(build_dir, "onsetra"), stripped)
    subprocess.run(["strip", stripped], check=True)
    print(f"stripped onsetra: {os.path.getsize(stripped) / 1024:.0f} KiB")
PY
