#!/usr/bin/env bash
# Runs the MCP Bundle test (bundle.test.mjs) with the packages it imports
# installed where they are locked: the MCP Bundle CLI in packaging/mcpb and the
# SDK in tests/mcp. After the first run nothing is fetched.
set -euo pipefail
cd "$(dirname "$0")"
bash ../../scripts/npm-install-locked.sh ../../packaging/mcpb
bash ../../scripts/npm-install-locked.sh ../mcp
exec node --test bundle.test.mjs
