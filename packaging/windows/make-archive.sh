#!/usr/bin/env bash
# shellcheck disable=SC2154 # the options are set by read_options
# Packs the Windows release archive; called by the build (packaging/windows).
#   make-archive.sh --archive OUT.zip --strip STRIP --source SOURCE_DIR
#                   --readme README.txt --notices "NAME=FILE;..." -- TOOL.exe...
# Every text file in it is written for Windows: CR LF line ends, and UTF-8
# with a byte-order mark, by which Notepad and older editors know the encoding.
set -euo pipefail
# shellcheck source=packaging/read-options.sh
. "$(dirname "${BASH_SOURCE[0]}")/../read-options.sh"

read_options make-archive.sh "archive strip source readme notices --" "$@"

name="$(basename "$archive" .zip)"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
root="$stage/$name"
mkdir -p "$root/examples" "$root/schemas" "$root/skills/onsetra" "$root/third-party"

# text_for_windows SOURCE TARGET
text_for_windows() {
  { printf '\357\273\277'; sed 's/\r$//; s/$/\r/' "$1"; } >"$2"
}

for tool in "${operands[@]}"; do
  "$strip" -o "$root/$(basename "$tool")" "$tool"
done
# The documents stay byte for byte what the tool reads and writes on Linux.
cp "$source"/examples/*.xml "$root/examples/"
cp "$source"/schemas/*.xsd "$source"/schemas/*.json "$root/schemas/"
# The skill too: its clients read the front matter from the first byte.
cp "$source/skills/onsetra/SKILL.md" "$root/skills/onsetra/"
text_for_windows "$readme" "$root/README.txt"
text_for_windows "$source/LICENSE" "$root/LICENSE.txt"
IFS=';' read -r -a entries <<<"$notices"
for entry in "${entries[@]}"; do
  text_for_windows "${entry#*=}" "$root/third-party/${entry%%=*}"
done

rm -f "$archive"
(cd "$stage" && zip -q -X -r "$archive" "$name")
