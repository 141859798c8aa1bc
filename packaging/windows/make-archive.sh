#!/usr/bin/env bash
# Packs the Windows release archive; called by the build (packaging/windows).
#   make-archive.sh --archive OUT.zip --strip STRIP --source SOURCE_DIR
#                   --notices "NAME=FILE;..." -- TOOL.exe...
set -euo pipefail

while [ $# -gt 0 ]; do
  case "$1" in
    --archive) archive=$2; shift 2 ;;
    --strip) strip=$2; shift 2 ;;
    --source) source=$2; shift 2 ;;
    --notices) notices=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "make-archive.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

name="$(basename "$archive" .zip)"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
root="$stage/$name"
mkdir -p "$root/examples" "$root/third-party"

for tool in "$@"; do
  "$strip" -o "$root/$(basename "$tool")" "$tool"
done
cp "$source"/examples/*.xml "$root/examples/"
cp "$source/README.md" "$root/README.txt"
# The project's terms: the copyright statement of the Debian package.
cp "$source/packaging/copyright" "$root/LICENSE.txt"
IFS=';' read -r -a entries <<<"$notices"
for entry in "${entries[@]}"; do
  cp "${entry#*=}" "$root/third-party/${entry%%=*}"
done

rm -f "$archive"
(cd "$stage" && zip -q -X -r "$archive" "$name")
