#!/usr/bin/env bash
# Runs a Windows program under Wine (Debian's wine64) with Wine's state kept
# inside the build folder: ctest's emulator for the cross build, and the
# runner of the Windows comparison tests. Standard input, output, error and the
# exit status are the program's own.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export WINEPREFIX="${WINEPREFIX:-$here/../../build-windows/wineprefix}"
export WINEDEBUG=-all
# No Mono or Gecko prompts, and no window: nothing run here has a user interface.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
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
exec "$wine64" "$@"
