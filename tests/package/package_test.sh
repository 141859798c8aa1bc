#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, installs it on this
# machine with apt, uses what it installed, then removes it and checks that no
# file of it remains.
#   package_test.sh BUILD_DIR SOURCE_DIR
# It installs system-wide, so it needs root (or password-less sudo), takes a
# machine-wide lock so two runs never overlap, and first removes a package
# that an interrupted run left installed.
set -euo pipefail
build_dir=$(realpath "$1")
source_dir=$(realpath "$2")

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then
    as_root=(sudo -n)
  else
    echo "the package test installs system-wide: it needs root or password-less sudo"
    exit 77
  fi
fi
apt_get=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -y
         -o DPkg::Lock::Timeout=900)

exec 9>/tmp/onsetra-package-test.lock
flock 9

work=$(mktemp -d)
installed_by_us=false
cleanup() {
  if $installed_by_us; then "${apt_get[@]}" purge onsetra >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

is_installed() {
  dpkg-query -W -f='${Status}' onsetra 2>/dev/null | grep -q 'install ok installed'
}

# 1. Build the package afresh from the build folder.
rm -f "$build_dir"/onsetra_*.deb
(cd "$build_dir" && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
debs=("$build_dir"/onsetra_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "expected one .deb, found: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}
size=$(stat -c %s "$deb")
echo "package: $(basename "$deb"), $size bytes"
[ "$size" -lt 1500000 ] || fail "the package is $size bytes, not under 1.5 MB"

# 2. What it holds.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/paths"
grep -v '/$' "$work/paths" | sed 's| -> .*||' >"$work/files"
for expected in /usr/bin/onsetra /usr/bin/onsetra-cli \
    /usr/share/xml/onsetra/onsetra-input-1.2.xsd /usr/share/xml/onsetra/onsetra-package-1.0.xsd \
    /usr/share/doc/onsetra/copyright /usr/share/doc/onsetra/changelog.Debian.gz \
    /usr/share/doc/onsetra/examples/new-increment.xml \
    /usr/bin/onsetra-mcp /usr/share/man/man1/onsetra-mcp.1.gz \
    /usr/share/man/man1/onsetra.1.gz /usr/share/man/man1/onsetra-cli.1.gz \
    /usr/share/applications/com.quillbay.onsetra.desktop \
    /usr/share/metainfo/com.quillbay.onsetra.metainfo.xml \
    /usr/share/icons/hicolor/48x48/apps/com.quillbay.onsetra.png \
    /usr/share/icons/hicolor/scalable/apps/com.quillbay.onsetra.svg; do
  grep -qx "$expected" "$work/files" || fail "the package lacks $expected"
done
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "Depends was not computed from the binaries"
dpkg-deb -f "$deb" Maintainer | grep -q 'placeholder' || fail "the maintainer is not the placeholder"

# 3. lintian: no error and no warning.
lintian_status=0
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
  lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$lintian_status" -eq 0 ] || fail "lintian found errors or warnings"

# 4. Install it with apt, and nothing else.
if is_installed; then
  echo "removing an onsetra package left by an earlier run"
  "${apt_get[@]}" purge onsetra >/dev/null
fi
"${apt_get[@]}" install --simulate --no-install-recommends "$deb" >"$work/simulate.log"
grep '^Inst ' "$work/simulate.log" | awk '{print $2}' >"$work/would_install"
[ "$(cat "$work/would_install")" = onsetra ] ||
  fail "installing would also bring: $(grep -vx onsetra "$work/would_install" | tr '\n' ' ')"
installed_by_us=true
"${apt_get[@]}" install --no-install-recommends "$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }
is_installed || { echo "apt did not install onsetra"; exit 1; }

# 5. The installed tool on the installed examples gives what the build's tool
#    gives on the source examples, and every installed document is valid.
examples=/usr/share/doc/onsetra/examples
input_schema=/usr/share/xml/onsetra/onsetra-input-1.2.xsd
package_schema=/usr/share/xml/onsetra/onsetra-package-1.0.xsd
for example in "$source_dir"/examples/*.xml; do
  name=$(basename "$example")
  set +e
  /usr/bin/onsetra-cli --continue "$examples/$name" >"$work/installed.out" 2>"$work/installed.err"
  installed_status=$?
  "$build_dir/onsetra-cli" --continue "$example" >"$work/built.out" 2>"$work/built.err"
  built_status=$?
  set -e
  [ "$installed_status" -eq "$built_status" ] ||
    fail "$name: installed tool exits $installed_status, built one $built_status"
  cmp -s "$work/installed.out" "$work/built.out" || fail "$name: the packages differ"
  cmp -s "$work/installed.err" "$work/built.err" || fail "$name: the messages differ"
  if [ "$built_status" -eq 0 ]; then
    xmllint --noout --nonet --schema "$input_schema" "$examples/$name" 2>/dev/null ||
      fail "installed $name is not valid against the installed input schema"
    xmllint --noout --nonet --schema "$package_schema" "$work/installed.out" 2>/dev/null ||
      fail "the package of $name is not valid against the installed package schema"
  fi
done
for schema in "$input_schema" "$package_schema"; do
  xmllint --noout --nonet "$schema" || fail "$schema is not well-formed"
done

# 6. Manual pages, desktop entry and AppStream metadata where the system looks.
for page in onsetra onsetra-cli; do
  man -w "$page" >/dev/null 2>&1 || fail "man -w $page finds no page"
done
desktop-file-validate /usr/share/applications/com.quillbay.onsetra.desktop ||
  fail "desktop entry invalid"
appstreamcli validate --no-net /usr/share/metainfo/com.quillbay.onsetra.metainfo.xml >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "AppStream metadata invalid"; }

# 7. The agent server.
man -w onsetra-mcp >/dev/null 2>&1 || fail "man -w onsetra-mcp finds no page"
timeout 20 /usr/bin/onsetra-mcp </dev/null >/dev/null || fail "onsetra-mcp does not end with 0 when its input closes"

# 8. Remove it: no file of it may remain.
"${apt_get[@]}" purge onsetra >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; exit 1; }
installed_by_us=false
if is_installed; then fail "onsetra is still installed after purge"; fi
while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then fail "$path remains after purge"; fi
done <"$work/files"
for folder in /usr/share/doc/onsetra /usr/share/xml/onsetra; do
  if [ -e "$folder" ]; then fail "$folder remains after purge"; fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package built, lint-clean, installed, used and removed without a trace"
