#!/usr/bin/env bash
# Runs onsetra-mcp and the Onsetra skill in the agent clients people use
# (Claude Code, Codex) against a scripted stand-in for their model APIs.
# Installs the locked npm packages first when node_modules is missing or older
# than the lockfile; that is the only step that uses the network. The tests
# themselves run in a network namespace holding only a loopback device, with a
# throw-away home and a dummy key, so the clients can reach nothing but the
# stand-in and the server they start.
set -euo pipefail
cd "$(dirname "$0")"

# npm ci records what it installed in node_modules/.package-lock.json.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --prefer-offline
fi

if ! unshare -rn true 2>/dev/null; then
  echo "cannot make a network namespace (unshare -rn: user namespaces disabled?): skipping the agent-client tests," \
    "which must never reach the clients' vendors"
  exit 77
fi

# ip lives in /usr/sbin, which a user's PATH on Debian leaves out.
export PATH="$PATH:/usr/sbin:/sbin"
# shellcheck disable=SC2016 # expanded by the inner shell
exec unshare -rn sh -c 'ip link set lo up && exec node --test "$@"' sh "$@"
