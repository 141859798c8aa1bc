#!/usr/bin/env bash
# shellcheck disable=SC2154 # the options are set by read_options
# Lays out Onsetra as a Claude Code plugin inside a local marketplace of its
# own, and packs that folder when asked; called by the static build
# (packaging/claude-plugin) and by the agent-client tests.
#   make-plugin.sh --folder OUT_DIR --source SOURCE_DIR --server ONSETRA_MCP
#                  --strip STRIP --version VERSION --description TEXT
#                  --author NAME [--archive OUT.tar.gz --epoch SECONDS]
# The marketplace (OUT_DIR, named onsetra-claude-plugins in the archive):
#   .claude-plugin/marketplace.json   lists the one plugin, ./onsetra
#   onsetra/.claude-plugin/plugin.json
#   onsetra/.mcp.json                 starts server/onsetra-mcp from the plugin's folder
#   onsetra/server/onsetra-mcp        the server, stripped
#   onsetra/skills/onsetra/SKILL.md   the skill
#   onsetra/README.md, onsetra/LICENSE, onsetra/.claude-plugin/icon.png
set -euo pipefail
# shellcheck source=packaging/read-options.sh
. "$(dirname "${BASH_SOURCE[0]}")/../read-options.sh"

archive=""
read_options make-plugin.sh "folder source server strip version description author archive epoch" "$@"

rm -rf "$folder"
plugin="$folder/onsetra"
mkdir -p "$folder/.claude-plugin" "$plugin/.claude-plugin" "$plugin/server" "$plugin/skills/onsetra"

# JSON strings written by node, which every machine that builds this has.
json() { node -e 'process.stdout.write(JSON.stringify(JSON.parse(process.argv[1]), null, 2) + "\n")' "$1"; }
quoted() { node -e 'process.stdout.write(JSON.stringify(process.argv[1]))' "$1"; }

json "{\"name\": \"onsetra\", \"owner\": {\"name\": $(quoted "$author")},
  \"metadata\": {\"description\": \"Onsetra for Claude Code\", \"version\": $(quoted "$version")},
  \"plugins\": [{\"name\": \"onsetra\", \"source\": \"./onsetra\", \"version\": $(quoted "$version"),
    \"description\": $(quoted "$description")}]}" >"$folder/.claude-plugin/marketplace.json"
json "{\"name\": \"onsetra\", \"version\": $(quoted "$version"), \"description\": $(quoted "$description"),
  \"author\": {\"name\": $(quoted "$author")}, \"license\": \"MIT\",
  \"keywords\": [\"work package\", \"scope\", \"mcp\"], \"icon\": \".claude-plugin/icon.png\",
  \"network\": {\"hosts\": []}}" >"$plugin/.claude-plugin/plugin.json"
# Without --allow the server reads inside the folder it is started in: the
# project Claude Code runs in.
json '{"mcpServers": {"onsetra": {"command": "${CLAUDE_PLUGIN_ROOT}/server/onsetra-mcp", "args": []}}}' \
  >"$plugin/.mcp.json"
"$strip" --strip-all -o "$plugin/server/onsetra-mcp" "$server"
cp "$source/skills/onsetra/SKILL.md" "$plugin/skills/onsetra/"
cp "$source/LICENSE" "$plugin/LICENSE"
cp "$source/packaging/claude-plugin/README.md" "$plugin/README.md"
cp "$source/icons/onsetra-512.png" "$plugin/.claude-plugin/icon.png"

find "$folder" -type d -exec chmod 0755 {} +
find "$folder" -type f -exec chmod 0644 {} +
chmod 0755 "$plugin/server/onsetra-mcp"

if [ -n "$archive" ]; then
  rm -f "$archive"
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" --format=gnu \
    --transform "s|^$(basename "$folder")|onsetra-claude-plugins|" \
    -C "$(dirname "$folder")" -cf - "$(basename "$folder")" | gzip -9 -n >"$archive"
fi
