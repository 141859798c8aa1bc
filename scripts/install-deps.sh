#!/usr/bin/env bash
# Installs the Debian packages that building and testing Onsetra needs;
# with --windows, those of the Windows cross build and its tests under Wine.
# Idempotent: packages already present are left alone, and apt is not touched
# at all when nothing is missing. Must run as root (or through sudo).
set -euo pipefail

packages=(
  # build and core
  build-essential cmake pkg-config libexpat1-dev libfmt-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libxml2-utils
  # holding a save at its flush in the interrupted-save test
  strace
  # fuzzing and linting (clang 16: see cmake/clang-16-toolchain.cmake) and
  # scripts/bench-compare.sh
  clang-16 libclang-rt-16-dev time
  # `make format-check` and `make lint`
  clang-format-16 clang-tidy-16
  # commands
  nlohmann-json3-dev
  # desktop shell (Xlib for a lost X connection), and the page's typeface
  # (recommended by the Debian package)
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev fonts-inter
  # end-to-end tests of the desktop program and the page
  xvfb xdotool imagemagick x11-utils chromium appstream desktop-file-utils
  # ... and under Wayland: a headless compositor, screenshots, keys
  sway grim wtype
  # rendering the application icon (scripts/render-icons.sh)
  librsvg2-bin
  # manual pages, the Debian packages and their tests (the schema tests use
  # python3 and xmllint; CPack's shlibdeps needs file and dpkg-shlibdeps; the
  # hardening flags come from dpkg-buildflags; devscripts has hardening-check;
  # mmdebstrap makes the minimal root onsetra-cli is installed into)
  scdoc dpkg-dev file lintian man-db python3 devscripts mmdebstrap
)

# Node and npm may come from elsewhere on a developer machine; only ask
# Debian for them when they are absent.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

if [ "${1:-}" = "--windows" ]; then
  packages=(
    # the cross compiler (C for expat, C++ for Onsetra) and its Windows headers
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
    # `apt-get source expat`, and the sources and headers of GoogleTest, fmt and nlohmann/json
    dpkg-dev googletest libfmt-dev nlohmann-json3-dev cmake make
    # running and checking the executables, and packing them
    wine64 icoutils python3-pefile binutils-mingw-w64-x86-64 zip
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
