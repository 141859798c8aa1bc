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

# The SDK's v2 client and the Inspector need Node.js 20 or later; Debian 12's
# own nodejs is 18. There the v1 client and the raw lines still run, and the
# others are skipped with a word.
if [ $# -eq 0 ] && [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 20 ]; then
  echo "Node.js $(node --version) is older than 20: skipping the SDK v2 client and Inspector tests"
  exec node --test server.test.js raw_lines.test.js review_tool.test.js
fi
exec node --test "$@"
