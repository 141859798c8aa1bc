#!/usr/bin/env bash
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

while [ $# -gt 0 ]; do
  case "$1" in
    --bundle) bundle=$2; shift 2 ;;
    --source) source=$2; shift 2 ;;
    --linux-server) linux_server=$2; shift 2 ;;
    --strip) strip=$2; shift 2 ;;
    --windows-server) windows_server=$2; shift 2 ;;
    --windows-strip) windows_strip=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --description) description=$2; shift 2 ;;
    --author) author=$2; shift 2 ;;
    --notices) notices=$2; shift 2 ;;
    *) echo "make-bundle.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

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
