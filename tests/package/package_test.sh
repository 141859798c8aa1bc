#!/usr/bin/env bash
# Builds the two Debian packages, checks them with lintian, installs
# onsetra-cli alone on this machine with apt and uses it, then installs onsetra
# on top, checks what a desktop reads of it, and finally removes both and
# checks that no file of either remains.
#   package_test.sh BUILD_DIR SOURCE_DIR
# It installs system-wide, so it needs root (or password-less sudo), takes a
# machine-wide lock so two runs never overlap, and first removes packages that
# an interrupted run left installed.
set -euo pipefail
build_dir=$(realpath "$1")
source_dir=$(realpath "$2")
cli_package=onsetra-cli
desktop_package=onsetra
packages=("$cli_package" "$desktop_package")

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
  if $installed_by_us; then "${apt_get[@]}" purge "${packages[@]}" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# What `apt-get install` would add to the system: one package name a line.
would_install() {
  "${apt_get[@]}" install --simulate --no-install-recommends "$@" | awk '/^Inst /{print $2}'
}

# 1. Build both packages afresh from the build folder.
rm -f "$build_dir"/*.deb
(cd "$build_dir" && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
declare -A deb
for package in "${packages[@]}"; do
  found=("$build_dir/${package}"_*.deb)
  if [ ${#found[@]} -ne 1 ] || [ ! -f "${found[0]}" ]; then
    echo "expected one .deb of $package, found: ${found[*]}"
    exit 1
  fi
  deb[$package]=${found[0]}
  echo "package: $(basename "${found[0]}"), $(stat -c %s "${found[0]}") bytes"
done
# The headless package is what a server or a CI job downloads.
declare -A size_limit=([$cli_package]=400000 [$desktop_package]=1500000)
for package in "${packages[@]}"; do
  size=$(stat -c %s "${deb[$package]}")
  [ "$size" -lt "${size_limit[$package]}" ] ||
    fail "$package is $size bytes, not under ${size_limit[$package]}"
done

# 2. What each holds, and that they share no file (dpkg would refuse the
#    second one).
declare -A expected_files=(
  [$cli_package]="/usr/bin/onsetra-cli /usr/bin/onsetra-mcp
    /usr/share/xml/onsetra/onsetra-input-1.2.xsd /usr/share/xml/onsetra/onsetra-package-1.0.xsd
    /usr/share/xml/onsetra/completion-report.schema.json
    /usr/share/doc/onsetra-cli/copyright /usr/share/doc/onsetra-cli/changelog.Debian.gz
    /usr/share/doc/onsetra-cli/examples/new-increment.xml
    /usr/share/doc/onsetra-cli/skills/onsetra/SKILL.md
    /usr/share/man/man1/onsetra-cli.1.gz /usr/share/man/man1/onsetra-mcp.1.gz"
  [$desktop_package]="/usr/bin/onsetra /usr/share/man/man1/onsetra.1.gz
    /usr/share/doc/onsetra/copyright /usr/share/doc/onsetra/changelog.Debian.gz
    /usr/share/applications/com.quillbay.onsetra.desktop
    /usr/share/metainfo/com.quillbay.onsetra.metainfo.xml
    /usr/share/icons/hicolor/48x48/apps/com.quillbay.onsetra.png
    /usr/share/icons/hicolor/scalable/apps/com.quillbay.onsetra.svg")
for package in "${packages[@]}"; do
  dpkg-deb -c "${deb[$package]}" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' |
    sed 's| -> .*||' >"$work/$package.files"
  for expected in ${expected_files[$package]}; do
    grep -qx "$expected" "$work/$package.files" || fail "$package lacks $expected"
  done
  dpkg-deb -f "${deb[$package]}" Maintainer | grep -q 'placeholder' ||
    fail "$package: the maintainer is not the placeholder"
done
shared=$(comm -12 <(sort "$work/$cli_package.files") <(sort "$work/$desktop_package.files"))
[ -z "$shared" ] || fail "both packages hold: $shared"

# 3. Relations: onsetra-cli needs the C and C++ runtimes, expat and fmt, and
#    nothing else; onsetra needs GTK and WebKitGTK and recommends the tool of
#    its own version and the page's typeface.
version=$(dpkg-deb -f "${deb[$cli_package]}" Version)
depended_on() { dpkg-deb -f "${deb[$1]}" Depends | tr ',' '\n' | awk '{print $1}'; }
depended_on "$cli_package" >"$work/cli.depends"
grep -qx libc6 "$work/cli.depends" || fail "Depends of $cli_package was not computed from the binaries"
unexpected=$(grep -vxE 'libc6|libgcc-s1|libstdc\+\+6|libexpat1|libfmt[0-9]+' "$work/cli.depends" || true)
[ -z "$unexpected" ] || fail "$cli_package depends on more than the runtimes, expat and fmt: $unexpected"
for library in libgtk-3-0 libwebkit2gtk-4.1-0; do
  depended_on "$desktop_package" | grep -qx "$library" || fail "$desktop_package does not depend on $library"
done
desktop_recommends=$(dpkg-deb -f "${deb[$desktop_package]}" Recommends)
for recommended in "$cli_package (= $version)" fonts-inter; do
  [[ "$desktop_recommends" == *"$recommended"* ]] ||
    fail "$desktop_package does not recommend $recommended: $desktop_recommends"
done

# 4. lintian: no tag at all, down to the pedantic ones; what the project
#    decided to leave is overridden in packaging/lintian-overrides, with why.
lintian_status=0
lintian --fail-on error,warning,info,pedantic -I --pedantic --tag-display-limit 0 \
  "${deb[@]}" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$lintian_status" -eq 0 ] || fail "lintian found something to fix"

# hardening-check on installed programs. Control-flow protection is left out:
# Debian 12's C library start files carry no CET marking, so no program linked
# on it can have one, whatever its own objects were built with.
check_hardening() {
  hardening-check --nocfprotection "$@" >"$work/hardening.log" ||
    { cat "$work/hardening.log"; fail "not hardened: $*"; }
}

# 5. onsetra-cli alone: apt adds nothing else here, and nothing it could ever
#    pull in is a graphical library.
for package in "${packages[@]}"; do
  if is_installed "$package"; then
    echo "removing $package left by an earlier run"
    "${apt_get[@]}" purge "$package" >/dev/null
  fi
done
[ "$(would_install "${deb[$cli_package]}")" = "$cli_package" ] ||
  fail "installing $cli_package would also bring: $(would_install "${deb[$cli_package]}" | tr '\n' ' ')"
installed_by_us=true
"${apt_get[@]}" install --no-install-recommends "${deb[$cli_package]}" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }
is_installed "$cli_package" || { echo "apt did not install $cli_package"; exit 1; }
is_installed "$desktop_package" && fail "installing $cli_package installed $desktop_package"
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances "$cli_package" | grep -v '^ ' | sort -u >"$work/cli.closure"
graphical=$(grep -E '^lib(gtk|gdk|webkit|javascriptcoregtk|x11|xcb|wayland|cairo|pango|atk|gl|egl|gbm|drm|epoxy|fontconfig|freetype|harfbuzz)' \
  "$work/cli.closure" || true)
[ -z "$graphical" ] || fail "$cli_package can pull graphical libraries: $graphical"

# The installed tool on the installed examples gives what the build's tool
# gives on the source examples, and every installed document is valid.
examples=/usr/share/doc/onsetra-cli/examples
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
for page in onsetra-cli onsetra-mcp; do
  man -w "$page" >/dev/null 2>&1 || fail "man -w $page finds no page"
done
timeout 20 /usr/bin/onsetra-mcp </dev/null >/dev/null || fail "onsetra-mcp does not end with 0 when its input closes"
[ "$(/usr/bin/onsetra-cli --version)" = "onsetra-cli ${version%-*}" ] ||
  fail "onsetra-cli --version is not the package's version ${version%-*}"
check_hardening /usr/bin/onsetra-cli /usr/bin/onsetra-mcp

# 6. onsetra on top: the menu entry, the metadata and the manual page where
#    the system looks, and the release entry as the changelog has it.
[ "$(would_install "${deb[$desktop_package]}")" = "$desktop_package" ] ||
  fail "installing $desktop_package would also bring: $(would_install "${deb[$desktop_package]}" | tr '\n' ' ')"
"${apt_get[@]}" install --no-install-recommends "${deb[$desktop_package]}" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }
is_installed "$desktop_package" || { echo "apt did not install $desktop_package"; exit 1; }
man -w onsetra >/dev/null 2>&1 || fail "man -w onsetra finds no page"
desktop-file-validate /usr/share/applications/com.quillbay.onsetra.desktop ||
  fail "desktop entry invalid"
metainfo=/usr/share/metainfo/com.quillbay.onsetra.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "AppStream metadata invalid"; }
changelog_date=$(date -u -d "$(dpkg-parsechangelog -l "$source_dir/packaging/changelog" -S Date)" +%F)
release=$(xmllint --xpath 'concat(//release[1]/@version, " ", //release[1]/@date)' "$metainfo")
[ "$release" = "${version%-*} $changelog_date" ] ||
  fail "the AppStream release is '$release', the changelog's '${version%-*} $changelog_date'"
check_hardening /usr/bin/onsetra

# 7. Remove both: no file of either may remain.
"${apt_get[@]}" purge "${packages[@]}" >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; exit 1; }
installed_by_us=false
for package in "${packages[@]}"; do
  if is_installed "$package"; then fail "$package is still installed after purge"; fi
  while read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then fail "$path remains after purge"; fi
  done <"$work/$package.files"
done
for folder in /usr/share/doc/onsetra /usr/share/doc/onsetra-cli /usr/share/xml/onsetra; do
  if [ -e "$folder" ]; then fail "$folder remains after purge"; fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "both packages built, lint-clean, installed one after the other, used and removed without a trace"
