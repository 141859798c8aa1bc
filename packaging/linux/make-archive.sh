#!/usr/bin/env bash
# Packs the portable Linux archive; called by the static build (packaging/linux).
#   make-archive.sh --archive OUT.tar.gz --strip STRIP --source SOURCE_DIR
#                   --readme README --man "PAGE.1;..." --notices "NAME=FILE;..."
#                   --epoch SECONDS -- PROGRAM...
# Two runs give the same bytes: names sorted, owner root, every time the
# release's (SOURCE_DATE_EPOCH style), modes set here rather than by the umask.
set -euo pipefail

while [ $# -gt 0 ]; do
  case "$1" in
    --archive) archive=$2; shift 2 ;;
    --strip) strip=$2; shift 2 ;;
    --source) source=$2; shift 2 ;;
    --readme) readme=$2; shift 2 ;;
    --man) man=$2; shift 2 ;;
    --notices) notices=$2; shift 2 ;;
    --epoch) epoch=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "make-archive.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

name="$(basename "$archive" .tar.gz)"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
root="$stage/$name"
mkdir -p "$root/man/man1" "$root/examples" "$root/schemas" "$root/skills/onsetra" "$root/third-party"

for program in "$@"; do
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
for program in "$@"; do chmod 0755 "$root/$(basename "$program")"; done

rm -f "$archive"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" --format=gnu \
  -C "$stage" -cf - "$name" | gzip -9 -n >"$archive"
