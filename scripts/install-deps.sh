#!/usr/bin/env bash
# Installs the Debian packages Onsetra needs: with --run, only those of
# building and running the program; with no option, those of `make test` too;
# with --check, those of `make check` too; with --windows, those of the
# Windows cross build and its tests under Wine.
# Idempotent: packages already present are left alone, and apt is not touched
# at all when nothing is missing. Must run as root (or through sudo).
set -euo pipefail

# What building and running the program needs (`make run`).
run_packages=(
  # build and core (dpkg-dev: the release from the changelog, the hardening flags)
  build-essential dpkg-dev cmake pkg-config libexpat1-dev libfmt-dev nlohmann-json3-dev
  # desktop shell (Xlib for a lost X connection), and the page's typeface
  # (recommended by the Debian package)
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev fonts-inter
)

# What `make test` adds: the unit, process, page, desktop and agent-client tests.
test_packages=(
  libgtest-dev libgmock-dev
  # the schema tests (python3, xmllint), the manual pages
  libxml2-utils python3 scdoc
  # holding a save at its flush in the interrupted-save test
  strace
  # end-to-end tests of the desktop program and the page
  xvfb xdotool imagemagick x11-utils chromium appstream desktop-file-utils
  # ... and under Wayland: a headless compositor, screenshots, keys
  sway grim wtype
  # the agent-client tests run each client in a network namespace of its own
  util-linux iproute2
)

# What `make check` adds: format, lint, fuzzing, benchmarks, packages.
check_packages=(
  libbenchmark-dev
  # fuzzing and linting (clang 16: see cmake/clang-16-toolchain.cmake) and
  # scripts/bench-compare.sh
  clang-16 libclang-rt-16-dev time
  # `make format-check` and `make lint`
  clang-format-16 clang-tidy-16
  # rendering the application icon (scripts/render-icons.sh)
  librsvg2-bin
  # manual pages, the Debian packages and their tests (CPack's shlibdeps needs
  # file and dpkg-shlibdeps; devscripts has hardening-check; mmdebstrap makes
  # the minimal root onsetra-cli is installed into)
  file lintian man-db devscripts mmdebstrap
)

case "${1:-}" in
  --run) packages=("${run_packages[@]}") ;;
  --check) packages=("${run_packages[@]}" "${test_packages[@]}" "${check_packages[@]}") ;;
  *) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
esac

# Node and npm may come from elsewhere on a developer machine; only ask
# Debian for them when they are absent.
if [ "${1:-}" != "--run" ]; then
  command -v node >/dev/null 2>&1 || packages+=(nodejs)
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi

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
