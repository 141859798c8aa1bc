#!/usr/bin/env bash
# Installs onsetra-cli as a new user on a server or in CI would: into a fresh
# minimal Debian 12 root (mmdebstrap's "apt" variant: the essential packages
# and apt), with apt and without recommends. Prints what that pulls besides
# the package, fails when it is 10 MB or more to download or holds a graphical
# library, and runs the installed tool and agent server there.
#   minimal_root_test.sh BUILD_DIR SOURCE_DIR
# Needs root (mmdebstrap's root mode) and Debian's archive; without mmdebstrap
# it is skipped.
set -euo pipefail
build_dir=$(realpath "$1")
source_dir=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
pull_limit=10000000

if [ "$(id -u)" -ne 0 ] || ! command -v mmdebstrap >/dev/null; then
  echo "the minimal root test needs root and mmdebstrap (scripts/install-deps.sh installs it)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The package made for this test alone, so that a package test running at the
# same time in the build folder is not disturbed.
(cd "$build_dir" && cpack -G DEB -D CPACK_COMPONENTS_ALL=cli -B "$work/packages" \
  >"$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
deb=$(echo "$work"/packages/onsetra-cli_*.deb)
[ -f "$deb" ] || { echo "cpack made no onsetra-cli package"; exit 1; }

# The hook runs inside mmdebstrap's session, with the root's /proc and /dev
# mounted; its failure fails mmdebstrap.
mmdebstrap --quiet --variant=apt --mode=root \
  --customize-hook="bash '$here/minimal_root_hook.sh' \"\$1\" '$deb' '$source_dir' $pull_limit" \
  bookworm /dev/null >"$work/mmdebstrap.log" 2>&1 || {
  cat "$work/mmdebstrap.log"
  exit 1
}
sed -n 's/^REPORT: //p' "$work/mmdebstrap.log"
