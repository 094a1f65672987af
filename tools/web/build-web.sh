#!/usr/bin/env bash
# Builds the page: the cross-built libraries (build-deps.sh), then build-web/ with index.html,
# index.js, index.wasm and index.data. The data folders are packed from the Linux build folder
# given, whose asset generators have run.
#
# Usage: tools/web/build-web.sh LINUX_BUILD_DIR WEB_BUILD_DIR [JOBS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
linux_build=$(cd "$1" && pwd)
web_build=$2
jobs=${3:-$(nproc)}
# The machine's node may not be Debian's: emscripten's own tools need Debian's node modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

prefix=$(JOBS=$jobs "$here/build-deps.sh")
mkdir -p "$web_build"
# Found libraries are cached by CMake: a different prefix needs a fresh configuration.
if [ "$(cat "$web_build/deps-prefix" 2>/dev/null)" != "$prefix" ]; then
  rm -f "$web_build/CMakeCache.txt"
fi
emcmake cmake -S "$source_dir" -B "$web_build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DZENTHAR_ASSETS_FROM="$linux_build" >/dev/null
echo "$prefix" >"$web_build/deps-prefix"
cmake --build "$web_build" -j "$jobs"
echo "The page: $web_build/index.html (serve the folder over HTTP; make test-web)"
