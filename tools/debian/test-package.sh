#!/usr/bin/env bash
# Installs the Debian package the build made into this machine, checks its files, draws one
# frame with the installed program from another folder, compares it with the build's own frame
# and removes the package again. Needs root and a display (make test-deb gives it one).
# Usage: test-package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
debs=("$build"/zenthar_*_amd64.deb)
[ -f "${debs[0]}" ] || { echo "test-deb: no package in $build: run make deb" >&2; exit 1; }
deb=${debs[0]}
work=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then apt-get purge -y zenthar >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "test-deb: $*" >&2; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2 libvorbisfile libpng libopengl; do
  case "$depends" in *"$library"*) ;; *) fail "Depends lacks $library: $depends" ;; esac
done

# A package left over from an interrupted run is replaced.
if dpkg-query -W -f='${Status}' zenthar 2>/dev/null | grep -q 'install ok installed'; then
  apt-get purge -y zenthar >/dev/null
fi
apt-get install -y --no-install-recommends "$deb"
installed=1

[ "$(readlink -f /usr/bin/zenthar)" = /usr/lib/zenthar/zenthar ] || fail "/usr/bin/zenthar does not lead to /usr/lib/zenthar/zenthar"
for file in /usr/lib/zenthar/music/Marrowlight.ogg /usr/lib/zenthar/cgeffects /usr/lib/zenthar/textures \
    /usr/lib/zenthar/meshes /usr/share/applications/zenthar.desktop /usr/share/icons/hicolor/64x64/apps/zenthar.png \
    /usr/share/man/man6/zenthar.6.gz; do
  [ -e "$file" ] || fail "$file is not installed"
done
zcat /usr/share/man/man6/zenthar.6.gz | grep -q -- '--frame' || fail "the manual page does not list the options"
grep -q '^Exec=zenthar' /usr/share/applications/zenthar.desktop || fail "the menu entry does not start zenthar"

# The installed program finds its data beside its real executable, whatever the current folder
# and however it was called; a relative --out is from the current folder.
mkdir "$work/elsewhere"
(cd "$work/elsewhere" && SDL_AUDIODRIVER=dummy zenthar --frame=40 --out=installed.png) || fail "the installed program failed"
SDL_AUDIODRIVER=dummy "$build/zenthar" --frame=40 --out="$work/built.png"
cmp "$work/built.png" "$work/elsewhere/installed.png" || fail "the installed program draws another frame at 40 s than the build"

apt-get purge -y zenthar
installed=0
[ ! -e /usr/lib/zenthar ] && [ ! -e /usr/bin/zenthar ] || fail "removing the package left its files"
echo "test-deb: 1 passed, 0 failed"
