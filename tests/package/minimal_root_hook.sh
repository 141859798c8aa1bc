#!/usr/bin/env bash
# mmdebstrap's customize hook for minimal_root_test.sh: installs onsetra-cli
# into the fresh root, measures what that pulls and uses what it installed.
#   minimal_root_hook.sh ROOT DEB SOURCE_DIR PULL_LIMIT_BYTES
# Lines starting "REPORT: " are the figures; any failure exits non-zero.
set -euo pipefail
root=$1
deb=$2
source_dir=$3
pull_limit=$4
in_root() { chroot "$root" "$@"; }
fail() {
  echo "FAIL: $*"
  exit 1
}

cp "$deb" "$root/tmp/onsetra-cli.deb"
# One line a download: 'URI' FILE SIZE HASH; the package itself is a file:
# URI and no dependency.
in_root apt-get install --print-uris -qq --no-install-recommends /tmp/onsetra-cli.deb |
  grep -v "^'file:" >"$root/tmp/pulled" || true
pulled_bytes=$(awk '{sum += $3} END {print sum + 0}' "$root/tmp/pulled")
pulled_names=$(awk '{split($2, part, "_"); print part[1]}' "$root/tmp/pulled" | sort | paste -sd ' ')
graphical=$(tr ' ' '\n' <<<"$pulled_names" |
  grep -E '^lib(gtk|gdk|webkit|javascriptcoregtk|x11|xcb|wayland|cairo|pango|atk|gl|egl|gbm|drm|epoxy|fontconfig|freetype|harfbuzz)' || true)

in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  /tmp/onsetra-cli.deb >"$root/tmp/install.log" 2>&1 || { cat "$root/tmp/install.log"; fail "apt-get install"; }
installed_kib=0
for name in $pulled_names; do
  installed_kib=$((installed_kib + $(in_root dpkg-query -W -f='${Installed-Size}' "$name")))
done
echo "REPORT: onsetra-cli pulls ${pulled_names:-nothing}: $pulled_bytes bytes to download, $installed_kib KiB installed"
[ -z "$graphical" ] || fail "graphical libraries pulled: $graphical"
[ "$pulled_bytes" -lt "$pull_limit" ] || fail "$pulled_bytes bytes pulled, not under $pull_limit"

# The installed tool writes the golden package, and the agent server answers.
in_root onsetra-cli /usr/share/doc/onsetra-cli/examples/new-increment.xml >"$root/tmp/package.xml" ||
  fail "onsetra-cli failed in the minimal root"
cmp -s "$root/tmp/package.xml" "$source_dir/tests/golden/new-increment.package.xml" ||
  fail "onsetra-cli in the minimal root does not write the golden package"
initialize='{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"minimal-root","version":"1"}}}'
in_root onsetra-mcp <<<"$initialize" | grep -q '"serverInfo":{"name":"onsetra"' ||
  fail "onsetra-mcp does not answer initialize in the minimal root"
echo "REPORT: onsetra-cli and onsetra-mcp ran in the minimal root"
