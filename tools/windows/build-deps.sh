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

# apt-get source needs deb-src entries for the suite this machine runs; mirror its deb entries.
has_sources() { [ -n "$(apt-cache showsrc zlib 2>/dev/null | head -1)" ]; }
deb_src_entries() {
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  # deb822 stanzas whose suites belong to this release, turned into deb-src stanzas.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    awk -v rel="$codename" '
      function flush() {
        if (stanza != "" && types ~ /(^| )deb( |$)/ && suites_ok) print stanza "\n"
        stanza = ""; types = ""; suites_ok = 0
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      /^Types:/ { types = $0; sub(/^Types:[ \t]*/, "", types); stanza = stanza (stanza ? "\n" : "") "Types: deb-src"; next }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == rel || index($i, rel "-") == 1) suites_ok = 1 }
      { stanza = stanza (stanza ? "\n" : "") $0 }
      END { flush() }' "$f"
  done
  # One-line entries.
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    awk -v rel="$codename" '$1 == "deb" {
        for (i = 2; i <= NF; i++) if ($i == rel || index($i, rel "-") == 1) { sub(/^deb/, "deb-src"); print; next }
      }' "$f"
  done
}
if ! has_sources; then
  entries=$(deb_src_entries)
  [ -n "$entries" ] || fail "no Debian deb entries found to mirror as deb-src; add deb-src lines for this release to /etc/apt/sources.list"
  if [ "$(id -u)" = 0 ]; then
    if grep -q '^Types:' <<<"$entries"; then list=/etc/apt/sources.list.d/zenthar-deb-src.sources
    else list=/etc/apt/sources.list.d/zenthar-deb-src.list; fi
    say "adding deb-src entries ($list) and running apt-get update"
    printf '%s\n' "$entries" >"$list"
    apt-get update -q >&2 || true
    has_sources || fail "apt-get source still finds no deb-src entries after adding $list"
  else
    say "apt-get source needs deb-src entries. As root, add this to /etc/apt/sources.list.d/zenthar-deb-src.sources"
    say "(or the deb-src lines to /etc/apt/sources.list) and run apt-get update:"
    printf '%s\n' "$entries" >&2
    exit 1
  fi
fi

# The source versions to try, best first: the version of the Linux -dev package installed here
# (the same code the Linux build links), then the archive's versions, newest first (a mirror may
# list a version whose files it does not hold). The prefix is named after these lists, so it
# changes when the archive or the installed packages do.
declare -A dev_package=([zlib]=zlib1g-dev [libpng1.6]=libpng-dev [libogg]=libogg-dev
  [libvorbis]=libvorbis-dev [libsdl2]=libsdl2-dev [kissfft]=libkissfft-dev)
declare -A candidates
for p in "${packages[@]}"; do
  listed=$(apt-cache showsrc --only-source "$p" 2>/dev/null | sed -n 's/^Version: //p' | sort -V -r -u)
  [ -n "$listed" ] || fail "apt-get source finds no source package $p"
  installed=$(dpkg-query -W -f '${db:Status-Status} ${source:Version}' "${dev_package[$p]}" 2>/dev/null | sed -n 's/^installed //p')
  candidates[$p]=$( { grep -Fx -- "$installed" <<<"$listed" || true; echo "$listed"; } | awk '!seen[$0]++' | tr '\n' ' ')
done
hash=$( { cat "$0" "$toolchain"; "$cc" --version | head -1; for p in "${packages[@]}"; do echo "$p ${candidates[$p]}"; done; } | sha256sum | cut -c1-16)

if [ -z "${ZENTHAR_WINDOWS_DEPS_ROOT:-}" ]; then
  if mkdir -p /var/cache/zenthar 2>/dev/null && [ -w /var/cache/zenthar ]; then ZENTHAR_WINDOWS_DEPS_ROOT=/var/cache/zenthar
  else ZENTHAR_WINDOWS_DEPS_ROOT=${XDG_CACHE_HOME:-$HOME/.cache}/zenthar; fi
fi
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

fetch() {  # source package -> its unpacked folder, Debian patches applied
  local p=$1 v
  for v in ${candidates[$p]}; do
    rm -rf "${root:?}/src/$p" && mkdir -p "$root/src/$p"
    if (cd "$root/src/$p" && apt-get source -q --only-source "$p=$v" >&2); then
      echo "$p $v" >"$root/logs/$p.version"
      find "$root/src/$p" -mindepth 1 -maxdepth 1 -type d | head -1
      return 0
    fi
    echo "apt-get source $p=$v failed; trying the next version" >&2
  done
  echo "no version of the source package $p could be fetched (${candidates[$p]})" >&2
  return 1
}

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

fetched() { cat "$root/logs/$1.version" 2>/dev/null || echo "$1"; }
step() {  # source package: build it, log to a file, say on one line what was built and how long it took
  local lib=$1 start=$SECONDS log=$root/logs/$1.log
  if "build_${lib//./_}" >"$log" 2>&1; then
    say "built $(fetched "$lib") (static, mingw-w64) in $((SECONDS - start)) s"
  else
    say "building $(fetched "$lib") FAILED after $((SECONDS - start)) s; the end of $log:"
    tail -n 30 "$log" >&2
    return 1
  fi
}

say "cross-building ${packages[*]} from Debian sources into $prefix (in parallel, -j $jobs each; logs in $root/logs)"
start=$SECONDS
# Four independent chains: libpng needs zlib, libvorbis needs libogg.
pids=()
{ step zlib && step libpng1.6; } & pids+=($!)
{ step libogg && step libvorbis; } & pids+=($!)
step libsdl2 & pids+=($!)
step kissfft & pids+=($!)
ok=1
for pid in "${pids[@]}"; do wait "$pid" || ok=0; done
[ "$ok" = 1 ] || fail "cross-building the libraries failed"

rm -rf "$root/src" "$root/build"
for p in "${packages[@]}"; do cat "$root/logs/$p.version"; done >"$root/versions"
touch "$root/complete"
say "all libraries ready in $((SECONDS - start)) s: $prefix"
echo "$prefix"
