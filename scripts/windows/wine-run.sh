#!/usr/bin/env bash
# Runs a Windows program under Wine (Debian's wine64) with Wine's state kept
# inside the build folder: ctest's emulator for the cross build, and the
# runner of the Windows comparison tests. Standard input, output, error and the
# exit status are the program's own.
#   wine-run.sh PROGRAM.exe ARGS...  runs the program
#   wine-run.sh --start              starts Wine's server and services for a series of runs
#   wine-run.sh --stop               ends them
# Without --start each run starts the server and Wine's own services itself;
# they inherit the run's standard streams and keep them open for seconds after
# the program ends, so a caller that reads the output to its end waits for them.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export WINEPREFIX="${WINEPREFIX:-$here/../../build-windows/wineprefix}"
export WINEDEBUG=-all
# No Mono or Gecko prompts, and no window: nothing run here has a user interface.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
# Wine reads arguments and file names in the Unix locale's charset: UTF-8, as
# on the Linux side, whatever the caller's locale.
export LC_ALL=C.UTF-8
wine64=/usr/lib/wine/wine64
export WINELOADER=$wine64

# The first run creates the prefix; concurrent first runs wait for one another.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine64" wineboot --init >/dev/null 2>&1 || true
      /usr/lib/wine/wineserver64 --wait || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi
case "${1:-}" in
  --start)
    # Detached from every caller's streams; the server stays a minute past
    # its last program, and Wine's services with it.
    /usr/lib/wine/wineserver64 --persistent=60 </dev/null >/dev/null 2>&1 || true
    "$wine64" wineboot </dev/null >/dev/null 2>&1 || true
    exit 0
    ;;
  --stop)
    /usr/lib/wine/wineserver64 --kill </dev/null >/dev/null 2>&1 || true
    exit 0
    ;;
esac
exec "$wine64" "$@"
