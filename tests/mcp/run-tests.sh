#!/usr/bin/env bash
# Runs the end-to-end tests of onsetra-mcp against the official MCP clients.
# Installs the npm packages first when node_modules is missing or older than
# the lockfile; after that the tests need no network.
set -euo pipefail
cd "$(dirname "$0")"

# npm ci records what it installed in node_modules/.package-lock.json.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --prefer-offline
fi

exec node --test "$@"
