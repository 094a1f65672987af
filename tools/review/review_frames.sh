#!/bin/sh
# Frames for a blind review of the show: four frames from each 10-s span of show time, at
# 1.25, 3.75, 6.25 and 8.75 s into it (the last, shorter span at 1/8, 3/8, 5/8 and 7/8 of it),
# drawn at 800 x 600, and one 2 x 2 sheet per span (span_000.png for 0-10 s, span_010.png for
# 10-20 s, ...) to show a reviewer.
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
# The last span is shorter than 10 s: its four frames are spread over what it has, so that
# its sheet is as full as the others.
total=$(find "$out/frames" -name 'frame_*.png' | wc -l)
span=0
while [ "$span" -le 200 ]; do
    length=$((total - span * 4))
    [ "$length" -gt 40 ] && length=40
    files=""
    for quarter in 1 3 5 7; do
        frame=$(printf '%s/frames/frame_%06d.png' "$out" $((span * 4 + length * quarter / 8)))
        [ -f "$frame" ] && files="$files $frame"
    done
    if [ -n "$files" ]; then
        # shellcheck disable=SC2086
        montage $files -tile 2x2 -geometry 800x600+4+4 -background '#404040' "$(printf '%s/span_%03d.png' "$out" "$span")"
    fi
    span=$((span + 10))
done
echo "review sheets in $out/span_*.png"
