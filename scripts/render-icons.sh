#!/usr/bin/env bash
# Renders icons/onsetra.svg to the PNG sizes the program embeds and installs,
# and the 512 px one of the MCP Bundle.
# The PNGs are committed; run this after changing the SVG. Needs rsvg-convert
# (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../icons"
for size in 16 24 32 48 64 256 512; do
  rsvg-convert --width "$size" --height "$size" --format png onsetra.svg >"onsetra-$size.png"
done
