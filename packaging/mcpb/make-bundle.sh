#!/usr/bin/env bash
# shellcheck disable=SC2154 # the options are set by read_options
# Packs the MCP Bundle; called by the static build (packaging/mcpb).
#   make-bundle.sh --bundle OUT.mcpb --source SOURCE_DIR
#                  --linux-server PROGRAM --strip STRIP
#                  --windows-server PROGRAM.exe --windows-strip STRIP
#                  --version V --description TEXT --author NAME
#                  --notices "NAME=FILE;..."
# The bundle's layout is the manifest's (manifest.template.json): the servers
# in server/, icon.png, LICENSE and third-party/ at the top.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=packaging/read-options.sh
. "$here/../read-options.sh"

read_options make-bundle.sh "bundle source linux-server strip windows-server windows-strip \
  version description author notices" "$@"

if [ ! -f "$windows_server" ]; then
  echo "make-bundle.sh: no Windows agent server at $windows_server; 'make windows' builds it" >&2
  exit 1
fi
bash "$source/scripts/npm-install-locked.sh" "$here"

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/server" "$stage/third-party"
"$strip" --strip-all --remove-section=.comment --remove-section=.note \
  -o "$stage/server/onsetra-mcp" "$linux_server"
"$windows_strip" -o "$stage/server/onsetra-mcp.exe" "$windows_server"
cp "$source/icons/onsetra-512.png" "$stage/icon.png"
cp "$source/LICENSE" "$stage/LICENSE"
IFS=';' read -r -a entries <<<"$notices"
for entry in "${entries[@]}"; do
  cp "${entry#*=}" "$stage/third-party/${entry%%=*}"
done
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/server/onsetra-mcp" "$stage/server/onsetra-mcp.exe"

node "$here/write-manifest.mjs" --template "$here/manifest.template.json" \
  --server "$stage/server/onsetra-mcp" --version "$version" --description "$description" \
  --author "$author" --output "$stage/manifest.json"

# The CLI validates the manifest before it packs; its report is shown only
# when it fails.
rm -f "$bundle"
if ! report=$(node "$here/node_modules/@anthropic-ai/mcpb/dist/cli/cli.js" pack "$stage" "$bundle" 2>&1); then
  echo "$report" >&2
  exit 1
fi
