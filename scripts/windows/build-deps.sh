#!/usr/bin/env bash
# Builds the Windows side of Onsetra's dependencies into a private prefix
# inside the build folder, from Debian packages only:
#   expat       from Debian's source package (apt-get source), static;
#   GoogleTest  from /usr/src/googletest (Debian's googletest), static;
#   fmt         Debian's headers (libfmt-dev), used header-only;
#   nlohmann    Debian's JSON headers and package files (nlohmann-json3-dev).
# Usage: build-deps.sh PREFIX. A finished prefix is left alone; a changed
# script builds it anew.
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
prefix="$(mkdir -p "$1" && cd "$1" && pwd)"
work="$prefix.work"
toolchain="$source_dir/cmake/windows-x64-toolchain.cmake"
stamp="$prefix/.built-by"
recipe="$(cat "${BASH_SOURCE[0]}" "$toolchain" | sha256sum | cut -d' ' -f1)"

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then exit 0; fi
rm -rf "$prefix" "$work"
mkdir -p "$prefix" "$work"

cross_cmake() {
  cmake -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DONSETRA_WINDOWS_PREFIX="$prefix" "$@" >/dev/null
}

# expat: the newest source version the archive still serves.
bash "$source_dir/scripts/windows/enable-deb-src.sh"
(
  cd "$work"
  fetched=""
  for version in $(apt-cache showsrc expat | sed -n 's/^Version: //p' | sort -rV); do
    if apt-get source -q "expat=$version" >/dev/null 2>&1; then fetched=$version; break; fi
    rm -rf expat-* expat_*
  done
  [ -n "$fetched" ] || { echo "apt-get source expat failed for every version" >&2; exit 1; }
  echo "expat $fetched from Debian's source package"
)
expat_source="$(echo "$work"/expat-*/expat)"
# Debian's CMake template defines XML_DTD and XML_NS empty; the library's code
# tests `XML_DTD == 1`, as its autotools build defines them.
sed -i -e 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' \
  -e 's/^#cmakedefine XML_NS$/#cmakedefine XML_NS 1/' "$expat_source/expat_config.h.cmake"
# XML_LARGE_SIZE: byte offsets are 64 bits wide, as on Linux, where long is;
# consumers define it too (see the top-level CMakeLists.txt), with XML_STATIC.
cross_cmake -S "$expat_source" -B "$work/expat-build" -DEXPAT_SHARED_LIBS=OFF \
  -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
  -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF -DEXPAT_DTD=ON -DEXPAT_NS=ON \
  -DEXPAT_LARGE_SIZE=ON -DEXPAT_CONTEXT_BYTES=1024
cmake --build "$work/expat-build" -j 2 >/dev/null
cmake --install "$work/expat-build" >/dev/null
# Its licence travels with every executable it is linked into.
mkdir -p "$prefix/share/doc/expat"
cp "$expat_source/COPYING" "$prefix/share/doc/expat/COPYING"
grep -q '^#define XML_DTD 1$' "$work/expat-build/expat_config.h"
grep -q '^#define XML_NS 1$' "$work/expat-build/expat_config.h"

# GoogleTest (the tests use no GoogleMock).
cross_cmake -S /usr/src/googletest -B "$work/googletest-build" -DBUILD_SHARED_LIBS=OFF \
  -DBUILD_GMOCK=OFF
cmake --build "$work/googletest-build" -j 2 >/dev/null
cmake --install "$work/googletest-build" >/dev/null

# fmt, header-only: a copy of Debian's headers and a package file naming them.
mkdir -p "$prefix/include" "$prefix/lib/cmake/fmt"
cp -r /usr/include/fmt "$prefix/include/"
cat >"$prefix/lib/cmake/fmt/fmt-config.cmake" <<'CONFIG'
# Debian's fmt headers, used header-only in the Windows build.
if(NOT TARGET fmt::fmt)
  add_library(fmt::fmt INTERFACE IMPORTED)
  get_filename_component(_fmt_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  set_target_properties(fmt::fmt PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_fmt_prefix}/include"
    INTERFACE_COMPILE_DEFINITIONS "FMT_HEADER_ONLY=1")
  unset(_fmt_prefix)
endif()
set(fmt_FOUND TRUE)
CONFIG
dpkg-query -W -f='${Version}\n' libfmt-dev >"$prefix/lib/cmake/fmt/debian-version"

# nlohmann/json is header-only: Debian's headers and its package files, which
# find the headers relative to themselves.
cp -r /usr/include/nlohmann "$prefix/include/"
mkdir -p "$prefix/share/cmake"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

rm -rf "$work"
echo "$recipe" >"$stamp"
