#!/usr/bin/env bash
# Installs the npm packages locked in DIR/package-lock.json into
# DIR/node_modules, when they are missing or older than the lock file; after
# that nothing is fetched.
#   npm-install-locked.sh DIR
set -euo pipefail
cd "$1"
# npm ci records what it installed in node_modules/.package-lock.json.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --prefer-offline >&2
fi
