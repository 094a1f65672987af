#!/usr/bin/env bash
# Cross-builds the libraries the Windows build links (SDL2, libogg, libvorbis, libpng, zlib,
# KISS FFT) from Debian's own source packages, as static libraries, with the mingw-w64 toolchain in
# tools/windows. The result is a prefix outside the clone, named after a hash of this script, the
# toolchain file, the compiler and the source versions, so later builds and CI runs reuse it.
#
# Usage: tools/windows/build-deps.sh        (progress on stderr, the prefix on stdout)
# Environment: ZENTHAR_WINDOWS_DEPS_ROOT (default /var/cache/zenthar when writable, else
#              ~/.cache/zenthar), JOBS (parallel compile jobs, default min(nproc, 6)).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/mingw-w64-x86_64.cmake
packages=(zlib libpng1.6 libogg libvorbis libsdl2 kissfft)
cc=x86_64-w64-mingw32-gcc-posix

say() { echo "windows deps: $*" >&2; }
fail() { say "$*"; exit 1; }

command -v "$cc" >/dev/null || fail "$cc not found (Debian package g++-mingw-w64-x86-64-posix)"
command -v dpkg-source >/dev/null || fail "dpkg-source not found (Debian package dpkg-dev)"

source "$here/../debian-sources.sh"
ensure_deb_sources

# The source versions to try (tools/debian-sources.sh); the prefix is named after them.
declare -A dev_package=([zlib]=zlib1g-dev [libpng1.6]=libpng-dev [libogg]=libogg-dev
  [libvorbis]=libvorbis-dev [libsdl2]=libsdl2-dev [kissfft]=libkissfft-dev)
pick_source_versions
hash=$( { cat "$0" "$here/../debian-sources.sh" "$toolchain"; "$cc" --version | head -1; for p in "${packages[@]}"; do echo "$p ${candidates[$p]}"; done; } | sha256sum | cut -c1-16)

ZENTHAR_WINDOWS_DEPS_ROOT=${ZENTHAR_WINDOWS_DEPS_ROOT:-$(deps_cache_root)}
root=$ZENTHAR_WINDOWS_DEPS_ROOT/windows-deps-$hash
prefix=$root/prefix
mkdir -p "$ZENTHAR_WINDOWS_DEPS_ROOT"

# One build at a time per prefix; a finished prefix carries a stamp and is used as it is.
exec 9>"$root.lock"
flock 9
if [ -e "$root/complete" ]; then
  say "using $prefix ($(tr '\n' ' ' <"$root/versions"| sed 's/ $//'))"
  echo "$prefix"
  exit 0
fi
rm -rf "$root"
mkdir -p "$root/src" "$root/build" "$root/logs" "$prefix"

jobs=${JOBS:-$(nproc)}
[ "$jobs" -le 6 ] || jobs=6
cmake_cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF
  -DCMAKE_POLICY_DEFAULT_CMP0077=NEW)

cmake_build() {  # source dir, build name, cmake options...
  local src=$1 name=$2; shift 2
  cmake -S "$src" -B "$root/build/$name" "${cmake_cross[@]}" "$@" &&
    cmake --build "$root/build/$name" -j "$jobs" &&
    cmake --install "$root/build/$name"
}

build_zlib() {
  local src; src=$(fetch zlib) || return 1
  # zlib's CMake build always makes a DLL too: build and install the static library only.
  local build=$root/build/zlib
  cmake -S "$src" -B "$build" "${cmake_cross[@]}" -DSKIP_INSTALL_ALL=ON &&
    cmake --build "$build" -j "$jobs" --target zlibstatic &&
    install -d "$prefix/include" "$prefix/lib/pkgconfig" &&
    install -m 644 "$src/zlib.h" "$build/zconf.h" "$prefix/include" &&
    install -m 644 "$build/libzlibstatic.a" "$prefix/lib/libz.a" &&
    sed 's/^sharedlibdir=.*//' "$build/zlib.pc" >"$prefix/lib/pkgconfig/zlib.pc"
}
build_libpng1_6() {
  local src; src=$(fetch libpng1.6) || return 1
  cmake_build "$src" libpng -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_ROOT="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
}
build_libogg() {
  local src; src=$(fetch libogg) || return 1
  cmake_build "$src" libogg -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
}
build_libvorbis() {
  local src; src=$(fetch libvorbis) || return 1
  cmake_build "$src" libvorbis -DOGG_ROOT="$prefix" -DBUILD_TESTING=OFF
}
build_libsdl2() {
  local src; src=$(fetch libsdl2) || return 1
  cmake_build "$src" libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF
}
build_kissfft() {
  local src; src=$(fetch kissfft) || return 1
  # Its build includes GNUInstallDirs on Unix hosts only, so name the folders.
  cmake_build "$src" kissfft -DCMAKE_INSTALL_INCLUDEDIR=include -DCMAKE_INSTALL_LIBDIR=lib -DKISSFFT_DATATYPE=float -DKISSFFT_STATIC=ON -DKISSFFT_TEST=OFF \
    -DKISSFFT_TOOLS=OFF -DKISSFFT_PKGCONFIG=ON -DKISSFFT_OPENMP=OFF
}

build_packages mingw-w64
