#!/usr/bin/env bash
# Start-up of the desktop program under Xvfb: medians over several launches of
# process start -> window mapped and process start -> page loaded, and the size
# of the stripped program. Uses the probe build of the program, which differs
# from the shipped one only in printing those two moments.
#   scripts/bench-startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build-shell}
runs=${2:-15}

cmake --build "$build_dir" -j2 --target onsetra onsetra-startup-probe >/dev/null

python3 - "$build_dir" "$runs" <<'PY'
import os, shutil, statistics, subprocess, sys, tempfile, time

build_dir, runs = sys.argv[1], int(sys.argv[2])
probe = os.path.join(build_dir, "onsetra-startup-probe")

read_end, write_end = os.pipe()
xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-noreset",
                         "-nolisten", "tcp"], pass_fds=(write_end,),
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
os.close(write_end)
with os.fdopen(read_end) as pipe:
    display = ":" + pipe.readline().strip()
home = tempfile.mkdtemp(prefix="onsetra-bench-")
env = dict(os.environ, DISPLAY=display, GSETTINGS_BACKEND="memory", HOME=home, NO_AT_BRIDGE="1")

mapped, loaded = [], []
try:
    for run in range(runs):
        started_us = time.time_ns() // 1000
        program = subprocess.Popen([probe], env=env, stderr=subprocess.PIPE, text=True)
        marks = {}
        deadline = time.monotonic() + 20
        while "page-loaded" not in marks and time.monotonic() < deadline:
            line = program.stderr.readline()
            if not line:
                break
            parts = line.split()
            if len(parts) == 2 and parts[0] in ("window-mapped", "page-loaded"):
                marks[parts[0]] = (int(parts[1]) - started_us) / 1e6
        program.kill()
        program.wait()
        if len(marks) != 2:
            sys.exit(f"run {run + 1}: the probe did not report both moments: {marks}")
        # The first launch warms the disk cache; it is reported but not counted.
        if run > 0:
            mapped.append(marks["window-mapped"])
            loaded.append(marks["page-loaded"])
finally:
    xvfb.terminate()
    xvfb.wait()
    shutil.rmtree(home, ignore_errors=True)

with tempfile.TemporaryDirectory() as scratch:
    stripped = os.path.join(scratch, "onsetra")
    shutil.copyfile(os.path.join(build_dir, "onsetra"), stripped)
    subprocess.run(["strip", stripped], check=True)
    size = os.path.getsize(stripped)

print(f"launches counted:            {len(mapped)} (after one warm-up)")
print(f"start -> window mapped:      median {statistics.median(mapped):.3f} s "
      f"(min {min(mapped):.3f}, max {max(mapped):.3f})")
print(f"start -> page loaded:        median {statistics.median(loaded):.3f} s "
      f"(min {min(loaded):.3f}, max {max(loaded):.3f})")
print(f"stripped onsetra:            {size / 1024:.0f} KiB")
PY
