#!/usr/bin/env bash
# Builds the Windows package: the cross-built libraries (build-deps.sh), then build-windows/ with
# zenthar.exe, zenthar-inspect.exe and zenthar-windows.zip. The data folders are copied from the
# Linux build folder given, whose asset generators have run.
#
# Usage: tools/windows/build-windows.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR [JOBS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
linux_build=$(cd "$1" && pwd)
windows_build=$2
jobs=${3:-$(nproc)}

prefix=$(JOBS=$jobs "$here/build-deps.sh")
mkdir -p "$windows_build"
# Found libraries are cached by CMake: a different prefix needs a fresh configuration.
if [ "$(cat "$windows_build/deps-prefix" 2>/dev/null)" != "$prefix" ]; then
  rm -f "$windows_build/CMakeCache.txt"
fi
cmake -S "$source_dir" -B "$windows_build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTHAR_ASSETS_FROM="$linux_build" >/dev/null
echo "$prefix" >"$windows_build/deps-prefix"
cmake --build "$windows_build" -j "$jobs"
echo "Windows package: $windows_build/zenthar-windows.zip"
