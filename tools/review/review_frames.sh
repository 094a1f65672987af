#!/bin/sh
# Frames for a blind review of the show: four frames from each 10-s span of show time, at
# 1.25, 3.75, 6.25 and 8.75 s into it, drawn at 800 x 600, and one 2 x 2 sheet per span
# (span_000.png for 0-10 s, span_010.png for 10-20 s, ...) to show a reviewer.
#
#   tools/review/review_frames.sh OUTDIR [BUILD_DIR]
#
# The frames come from one capture at 4 frames a second, so the fluid, the glows and the
# dust are in the state they have when the show plays through.
set -eu
out=${1:?usage: review_frames.sh OUTDIR [BUILD_DIR]}
build=${2:-build}
command -v montage >/dev/null || { echo "review_frames.sh: needs montage (Debian package imagemagick)" >&2; exit 1; }
mkdir -p "$out"
LP_NUM_THREADS=${LP_NUM_THREADS:-4} "$build/zenthar" --capture="$out/frames" --fps=4 --jobs=4 --force
span=0
while [ "$span" -le 200 ]; do
    files=""
    for offset in 5 15 25 35; do
        frame=$(printf '%s/frames/frame_%06d.png' "$out" $((span * 4 + offset)))
        [ -f "$frame" ] && files="$files $frame"
    done
    if [ -n "$files" ]; then
        # shellcheck disable=SC2086
        montage $files -tile 2x2 -geometry 800x600+4+4 -background '#404040' "$(printf '%s/span_%03d.png' "$out" "$span")"
    fi
    span=$((span + 10))
done
echo "review sheets in $out/span_*.png"
