#!/usr/bin/env bash
# Adds source entries (deb-src) for the Debian archive this machine already
# uses, so that `apt-get source` can fetch a package's Debian source. Does
# nothing when some deb-src entry exists already; runs apt-get update only
# after adding one. Must run as root (or through sudo).
set -euo pipefail

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

has_sources() {
  grep -rqsE '^[[:space:]]*(Types:.*deb-src|deb-src[[:space:]])' \
    /etc/apt/sources.list /etc/apt/sources.list.d/
}
if has_sources; then exit 0; fi

# deb822 files (Debian 12's own /etc/apt/sources.list.d/debian.sources): each
# stanza with "Types: deb" is copied with "Types: deb-src".
for list in /etc/apt/sources.list.d/*.sources; do
  [ -e "$list" ] || continue
  target="/etc/apt/sources.list.d/$(basename "$list" .sources)-src.sources"
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ && !/(^|\n)Enabled:[ \t]*no/ {
         sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
    "$list" | "${sudo_cmd[@]}" tee "$target.new" >/dev/null
  if [ -s "$target.new" ]; then
    "${sudo_cmd[@]}" mv "$target.new" "$target"
  else
    "${sudo_cmd[@]}" rm -f "$target.new"
  fi
done
# One-line lists (older machines).
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -e "$list" ] || continue
  lines=$(sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list")
  if [ -n "$lines" ]; then
    printf '%s\n' "$lines" | "${sudo_cmd[@]}" tee "/etc/apt/sources.list.d/$(basename "$list" .list)-src.list" >/dev/null
  fi
done

has_sources || { echo "No Debian archive entry found to derive a deb-src entry from" >&2; exit 1; }
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 update -q
