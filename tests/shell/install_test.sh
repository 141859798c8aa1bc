#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a Linux desktop
# needs from it: the program, a valid desktop entry and AppStream metainfo, and
# the icon in every hicolor size.
set -euo pipefail
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
share=$prefix/share
id=com.quillbay.onsetra

test -x "$prefix/bin/onsetra" || { echo "bin/onsetra not installed"; exit 1; }
desktop-file-validate "$share/applications/$id.desktop"
appstreamcli validate --no-net --pedantic "$share/metainfo/$id.metainfo.xml"
grep -qx "Icon=$id" "$share/applications/$id.desktop" || { echo "desktop entry names another icon"; exit 1; }

for size in 16 24 32 48 64 256; do
  icon=$share/icons/hicolor/${size}x${size}/apps/$id.png
  actual=$(identify -format '%wx%h' "$icon")
  [ "$actual" = "${size}x${size}" ] || { echo "$icon is $actual"; exit 1; }
done
test -s "$share/icons/hicolor/scalable/apps/$id.svg" || { echo "scalable icon missing"; exit 1; }
echo "install layout and metadata valid"
