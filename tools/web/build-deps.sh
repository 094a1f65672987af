#!/usr/bin/env bash
# Cross-builds the libraries the web build links (SDL2, libogg, libvorbis, libpng, zlib, KISS FFT)
# from Debian's own source packages, as static WebAssembly libraries, with Debian's emscripten.
# The result is a prefix outside the clone, named after a hash of this script, the shared source
# helper, the compiler and the source versions, so later builds and CI runs reuse it.
#
# Usage: tools/web/build-deps.sh        (progress on stderr, the prefix on stdout)
# Environment: ZENTHAR_WEB_DEPS_ROOT (default /var/cache/zenthar when writable, else
#              ~/.cache/zenthar), JOBS (parallel compile jobs, default min(nproc, 6)).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
packages=(zlib libpng1.6 libogg libvorbis libsdl2 kissfft)
# The machine's node may not be Debian's: emscripten's own tools need Debian's node modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

say() { echo "web deps: $*" >&2; }
fail() { say "$*"; exit 1; }

command -v emcc >/dev/null || fail "emcc not found (Debian package emscripten)"
command -v dpkg-source >/dev/null || fail "dpkg-source not found (Debian package dpkg-dev)"
toolchain=$(dirname "$(readlink -f "$(command -v emcc)")")/cmake/Modules/Platform/Emscripten.cmake
[ -e "$toolchain" ] || toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
[ -e "$toolchain" ] || fail "emscripten's CMake toolchain file is missing"

source "$here/../debian-sources.sh"
ensure_deb_sources

# The source versions to try (tools/debian-sources.sh); the prefix is named after them.
declare -A dev_package=([zlib]=zlib1g-dev [libpng1.6]=libpng-dev [libogg]=libogg-dev
  [libvorbis]=libvorbis-dev [libsdl2]=libsdl2-dev [kissfft]=libkissfft-dev)
pick_source_versions
hash=$( { cat "$0" "$here/../debian-sources.sh"; emcc --version | head -1; for p in "${packages[@]}"; do echo "$p ${candidates[$p]}"; done; } | sha256sum | cut -c1-16)

ZENTHAR_WEB_DEPS_ROOT=${ZENTHAR_WEB_DEPS_ROOT:-$(deps_cache_root)}
root=$ZENTHAR_WEB_DEPS_ROOT/web-deps-$hash
prefix=$root/prefix
mkdir -p "$ZENTHAR_WEB_DEPS_ROOT"

# One build at a time per prefix; a finished prefix carries a stamp and is used as it is.
exec 9>"$root.lock"
flock 9
if [ -e "$root/complete" ]; then
  say "using $prefix ($(tr '\n' ' ' <"$root/versions"| sed 's/ $//'))"
  echo "$prefix"
  exit 0
fi
rm -rf "$root"
mkdir -p "$root/src" "$root/build" "$root/logs" "$prefix/include" "$prefix/lib/pkgconfig"

jobs=${JOBS:-$(nproc)}
[ "$jobs" -le 6 ] || jobs=6
cmake_cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix"
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_POLICY_DEFAULT_CMP0077=NEW)

cmake_build() {  # source dir, build name, cmake options...
  local src=$1 name=$2; shift 2
  cmake -S "$src" -B "$root/build/$name" "${cmake_cross[@]}" "$@" &&
    cmake --build "$root/build/$name" -j "$jobs" &&
    cmake --install "$root/build/$name"
}

# A library compiled file by file with emcc and archived, for sources whose own build system
# cannot probe the web toolchain. Arguments: library name, include folders, then sources.
emcc_library() {
  local name=$1 includes=$2; shift 2
  local objects=() source object
  mkdir -p "$root/build/$name"
  for source in "$@"; do
    object=$root/build/$name/$(basename "${source%.c}").o
    # shellcheck disable=SC2086
    emcc -O2 -DNDEBUG $includes -c "$source" -o "$object" || return 1
    objects+=("$object")
  done
  emar rcs "$prefix/lib/lib$name.a" "${objects[@]}"
}

# A pkg-config file for a library built by emcc_library.
write_pc() {  # name, version, Libs, Requires
  cat >"$prefix/lib/pkgconfig/$1.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $1
Description: $1 (web build)
Version: $2
Requires: $4
Libs: -L\${libdir} $3
Cflags: -I\${includedir}
EOF
}

build_zlib() {
  local src; src=$(fetch zlib) || return 1
  # Its CMake build wants Windows resources on every host but MinGW: compile the sources directly.
  local sources=()
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
      inftrees trees uncompr zutil; do
    sources+=("$src/$f.c")
  done
  install -m 644 "$src/zlib.h" "$src/zconf.h" "$prefix/include" &&
    emcc_library z "-DHAVE_UNISTD_H -I$src" "${sources[@]}" &&
    write_pc zlib "$(fetched zlib | cut -d' ' -f2 | sed 's/^[0-9]*://; s/[.]dfsg.*//')" -lz ""
}
build_libpng1_6() {
  local src; src=$(fetch libpng1.6) || return 1
  cmake_build "$src" libpng -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
    -DZLIB_ROOT="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
}
build_libogg() {
  local src; src=$(fetch libogg) || return 1
  # Its configure step cannot probe emcc's integer types: the header says them outright.
  mkdir -p "$prefix/include/ogg"
  sed -e 's/@INCLUDE_INTTYPES_H@/1/; s/@INCLUDE_STDINT_H@/1/; s/@INCLUDE_SYS_TYPES_H@/1/' \
    -e 's/@SIZE16@/int16_t/; s/@USIZE16@/uint16_t/; s/@SIZE32@/int32_t/; s/@USIZE32@/uint32_t/' \
    -e 's/@SIZE64@/int64_t/; s/@USIZE64@/uint64_t/' \
    "$src/include/ogg/config_types.h.in" >"$prefix/include/ogg/config_types.h" &&
    install -m 644 "$src/include/ogg/ogg.h" "$src/include/ogg/os_types.h" "$prefix/include/ogg" &&
    emcc_library ogg "-I$prefix/include" "$src/src/bitwise.c" "$src/src/framing.c" &&
    write_pc ogg "$(fetched libogg | cut -d' ' -f2)" -logg ""
}
build_libvorbis() {
  local src; src=$(fetch libvorbis) || return 1
  local lib=$src/lib sources=()
  # The library proper: everything in lib/ but the encoder's and the tools' sources.
  for f in mdct smallft block envelope window lsp lpc analysis synthesis psy info floor1 floor0 \
      res0 mapping0 registry codebook sharedbook lookup bitrate; do
    sources+=("$lib/$f.c")
  done
  install -d "$prefix/include/vorbis" &&
    install -m 644 "$src"/include/vorbis/*.h "$prefix/include/vorbis" &&
    emcc_library vorbis "-I$prefix/include -I$lib" "${sources[@]}" &&
    emcc_library vorbisfile "-I$prefix/include -I$lib" "$lib/vorbisfile.c" &&
    emcc_library vorbisenc "-I$prefix/include -I$lib" "$lib/vorbisenc.c" &&
    write_pc vorbis "$(fetched libvorbis | cut -d' ' -f2)" -lvorbis ogg &&
    write_pc vorbisfile "$(fetched libvorbis | cut -d' ' -f2)" -lvorbisfile vorbis &&
    write_pc vorbisenc "$(fetched libvorbis | cut -d' ' -f2)" -lvorbisenc vorbis
}
build_libsdl2() {
  local src; src=$(fetch libsdl2) || return 1
  cmake_build "$src" libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF \
    -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF
}
build_kissfft() {
  local src; src=$(fetch kissfft) || return 1
  cmake_build "$src" kissfft -DCMAKE_INSTALL_INCLUDEDIR=include -DCMAKE_INSTALL_LIBDIR=lib -DKISSFFT_DATATYPE=float -DKISSFFT_STATIC=ON -DKISSFFT_TEST=OFF \
    -DKISSFFT_TOOLS=OFF -DKISSFFT_PKGCONFIG=ON -DKISSFFT_OPENMP=OFF
}

build_packages wasm
