#!/usr/bin/env bash
# Runs the page's tests in Debian's Chromium. Installs the npm packages first
# when node_modules is missing or older than the lockfile.
set -euo pipefail
cd "$(dirname "$0")"

chromium="${CHROMIUM_PATH:-/usr/bin/chromium}"
if [ ! -x "$chromium" ]; then
  echo "Chromium not found at $chromium: run scripts/install-deps.sh (Debian package chromium)." >&2
  exit 1
fi

# npm ci records what it installed in node_modules/.package-lock.json.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi

exec node --test "$@"
