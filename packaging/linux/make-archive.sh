#!/usr/bin/env bash
# shellcheck disable=SC2154 # the options are set by read_options
# Packs the portable Linux archive; called by the static build (packaging/linux).
#   make-archive.sh --archive OUT.tar.gz --strip STRIP --source SOURCE_DIR
#                   --readme README --man "PAGE.1;..." --notices "NAME=FILE;..."
#                   --epoch SECONDS -- PROGRAM...
# Two runs give the same bytes: names sorted, owner root, every time the
# release's (SOURCE_DATE_EPOCH style), modes set here rather than by the umask.
set -euo pipefail
# shellcheck source=packaging/read-options.sh
. "$(dirname "${BASH_SOURCE[0]}")/../read-options.sh"

read_options make-archive.sh "archive strip source readme man notices epoch --" "$@"

name="$(basename "$archive" .tar.gz)"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
root="$stage/$name"
mkdir -p "$root/man/man1" "$root/examples" "$root/schemas" "$root/skills/onsetra" "$root/third-party"

for program in "${operands[@]}"; do
  "$strip" --strip-all --remove-section=.comment --remove-section=.note \
    -o "$root/$(basename "$program")" "$program"
done
IFS=';' read -r -a pages <<<"$man"
cp "${pages[@]}" "$root/man/man1/"
cp "$source"/examples/*.xml "$root/examples/"
cp "$source"/schemas/*.xsd "$source"/schemas/*.json "$root/schemas/"
cp "$source/skills/onsetra/SKILL.md" "$root/skills/onsetra/"
cp "$readme" "$root/README"
cp "$source/LICENSE" "$root/LICENSE"
IFS=';' read -r -a entries <<<"$notices"
for entry in "${entries[@]}"; do
  cp "${entry#*=}" "$root/third-party/${entry%%=*}"
done

find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
for program in "${operands[@]}"; do chmod 0755 "$root/$(basename "$program")"; done

rm -f "$archive"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" --format=gnu \
  -C "$stage" -cf - "$name" | gzip -9 -n >"$archive"
