#!/usr/bin/env bash
# Tests the Windows package under Wine: unpacks build-windows/zenthar-windows.zip into a fresh
# folder and Wine prefix there, then runs its programs beside the Linux build's and compares.
# Needs a display of its own (make test-windows runs it under xvfb-run, 1024 x 768, which has no
# 800 x 600 mode) and SDL_AUDIODRIVER=dummy.
#
# Usage: tools/windows/test-windows.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux_build=$(cd "$1" && pwd)
windows_build=$(cd "$2" && pwd)
[ -n "${DISPLAY:-}" ] || { echo "test-windows: needs a display (run it through make test-windows)"; exit 1; }

wine=${WINE:-}
if [ -z "$wine" ]; then
  if [ -x /usr/lib/wine/wine64 ]; then wine=/usr/lib/wine/wine64; else wine=$(command -v wine64 || true); fi
fi
[ -n "$wine" ] || { echo "test-windows: wine64 not found (Debian package wine64)"; exit 1; }
wineserver=$(dirname "$wine")/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo wineserver)

work=$windows_build/wine-test
rm -rf "$work"
mkdir -p "$work/out"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cmake -E chdir "$work" cmake -E tar xf "$windows_build/zenthar-windows.zip" || { echo "test-windows: cannot unpack the zip"; exit 1; }
package=$work/zenthar-windows
exe=$package/zenthar.exe
inspect=$package/zenthar-inspect.exe

failures=0
pass() { echo "ok    $1"; }
fail() { echo "FAIL  $1"; failures=$((failures + 1)); }
# Windows programs write text with CR LF line ends; compare the text.
unix_text() { tr -d '\r'; }

start=$SECONDS
# One Wine server for every run, started on this display; the prefix is made on first use.
"$wine" wineboot --init >/dev/null 2>&1
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null' EXIT
mkdir -p "$work/bin"
x86_64-w64-mingw32-gcc-posix -O2 -static "$here/desktop_keeper.c" -o "$work/bin/desktop_keeper.exe"
"$wine" "$work/bin/desktop_keeper.exe" "$work/desktop-ready" &
keeper=$!
trap 'kill $keeper 2>/dev/null; "$wineserver" -k 2>/dev/null' EXIT
for _ in $(seq 600); do [ -e "$work/desktop-ready" ] && break; sleep 0.1; done
[ -e "$work/desktop-ready" ] || { echo "test-windows: Wine's desktop did not come up"; exit 1; }
echo "test-windows: Wine prefix ready in $((SECONDS - start)) s ($("$wine" --version 2>/dev/null))"

# Every run starts from the output folder, away from the executables: they find their data through
# their own location.
cd "$work/out"
run_exe() { timeout "${RUN_TIMEOUT:-120}" "$wine" "$@"; }

# --help and --version: the Linux texts.
for option in --help --version; do
  windows_text=$(run_exe "$exe" "$option" | unix_text); status=$?
  linux_text=$("$linux_build/zenthar" "$option")
  if [ "$status" = 0 ] && [ "$windows_text" = "$linux_text" ] && [ -n "$linux_text" ]; then pass "zenthar.exe $option"
  else fail "zenthar.exe $option (status $status): $(diff <(echo "$windows_text") <(echo "$linux_text") | head -5)"; fi
done

# zenthar-inspect on the shipped assets prints what the Linux tool prints; decoded pictures match.
check_inspect() {
  local windows_text linux_text status
  windows_text=$(cd "$package" && run_exe "$inspect" "$@" 2>&1 | unix_text); status=${PIPESTATUS[0]}
  linux_text=$(cd "$linux_build" && ./zenthar-inspect "$@" 2>&1)
  if [ "$status" = 0 ] && [ "$windows_text" = "$linux_text" ]; then pass "zenthar-inspect.exe $*"
  else fail "zenthar-inspect.exe $* (status $status): $(diff <(echo "$windows_text") <(echo "$linux_text") | head -5)"; fi
}
check_inspect jpeg textures/face.jpg
check_inspect jpeg meshes/SPHPANEL.JPG
check_inspect 3ds meshes/twirly.3ds
check_inspect 3ds meshes/sphere5.3ds
check_inspect schedule --fps=10
(cd "$package" && run_exe "$inspect" jpeg textures/image1.jpg --out=../out/image1.ppm >/dev/null)
(cd "$linux_build" && ./zenthar-inspect jpeg textures/image1.jpg "--out=$work/out/image1-linux.ppm" >/dev/null)
if cmp -s image1.ppm image1-linux.ppm; then pass "zenthar-inspect.exe jpeg --out decodes the bytes Linux decodes"
else fail "zenthar-inspect.exe jpeg --out: image1.ppm differs from the Linux decoding"; fi

# Frames at three show times against the Linux build's. Both draw through the same Mesa llvmpipe
# (Wine's OpenGL hands the calls to it) from the same code; only the C runtimes' math functions
# (sin, cos, pow, ...) round some last bits differently, which moves a few pixels of a frame.
# Measured at 28 show times from 5 to 202 s: 21 frames identical, the other 7 22 to 388 of
# 1440000 channel values off, mean at most 0.0004, worst at most 10. Bound: mean 0.002, worst 16.
frame_mean_bound=0.002
frame_worst_bound=16
for t in 40 110 150; do
  run_exe "$exe" --frame=$t --out=windows-$t.png >frame-$t.log 2>&1; status=$?
  "$linux_build/zenthar" --frame=$t --out=linux-$t.png >/dev/null 2>&1
  if [ "$status" != 0 ] || [ ! -s windows-$t.png ]; then fail "frame at $t s: zenthar.exe exited $status: $(unix_text <frame-$t.log | tail -3)"
  elif cmp -s windows-$t.png linux-$t.png; then pass "frame at $t s is byte-identical to the Linux frame"
  elif difference=$("$linux_build/tests/zenthar-frame-difference" windows-$t.png linux-$t.png $frame_mean_bound $frame_worst_bound); then
    pass "frame at $t s matches the Linux frame within mean $frame_mean_bound, worst $frame_worst_bound: $difference"
  else fail "frame at $t s differs from the Linux frame beyond mean $frame_mean_bound, worst $frame_worst_bound: $difference"; fi
done

# A video goes through the Windows process and pipe code to ffmpeg.exe on PATH: a stand-in
# counts the bytes it is fed and records its arguments (the output path holds a space). The
# first run gets the frames of the one segment, the second its concat list (the stand-in copies
# the segment it names) and the music of exactly those frames.
x86_64-w64-mingw32-gcc-posix -O2 -static "$here/ffmpeg_stand_in.c" -o "$work/bin/ffmpeg.exe"
missing=$(run_exe "$exe" --video=none.mp4 2>&1 | unix_text); status=$?
if [ "$status" = 1 ] && grep -q "needs ffmpeg on PATH" <<<"$missing" && [ ! -e none.mp4 ]; then pass "--video without ffmpeg.exe on PATH is refused"
else fail "--video without ffmpeg.exe (status $status): $missing"; fi
WINEPATH="Z:$work/bin" run_exe "$exe" --video="short clip.mp4" --from=40 --to=40.3 --fps=10 >video.log 2>&1; status=$?
frames=$((4 * 800 * 600 * 3))
music=$((4 * 44100 / 10 * 4))
clip=$(unix_text <"short clip.mp4" 2>/dev/null)
if [ "$status" = 0 ] && [ "$(head -1 <<<"$clip")" = "bytes $frames" ] && grep -qx "bytes $music" <<<"$clip" \
   && grep -q '\\\.short clip\.mp4\.[0-9a-f]*\.tmp$' <<<"$clip" && grep -qx copy <<<"$clip" \
   && ! ls -A | grep -q '^\.short clip'; then
  pass "--video feeds its 4 frames ($frames bytes), then their music ($music bytes) to ffmpeg.exe through pipes"
else
  fail "--video through the stand-in (status $status): $(unix_text <video.log | tail -3) / $(head -3 <<<"$clip")"
fi

# Ctrl-C during a join (Wine turns SIGINT into the console's Ctrl-C) ends it at once: the program
# it waits on, a stand-in ffmpeg.exe that never answers, is ended, nothing is written and the
# status is 130.
mkdir -p "$work/slow-bin"
x86_64-w64-mingw32-gcc-posix -O2 -static "$here/slow_stand_in.c" -o "$work/slow-bin/ffmpeg.exe"
cp "$work/slow-bin/ffmpeg.exe" "$work/slow-bin/ffprobe.exe"
printf 'not read' >part.mp4
rm -f stand-in-started
# The program runs from its own folder: the stand-in is told where to say it started. timeout
# passes the interrupt on to the program, and ends it should it not end by itself.
STAND_IN_STARTED="Z:$work/out/stand-in-started" WINEPATH="Z:$work/slow-bin" \
  timeout 40 "$wine" "$exe" --join=joined.mp4 part.mp4 >join.log 2>&1 &
join=$!
for _ in $(seq 600); do [ -s stand-in-started ] && break; sleep 0.1; done
join_start=$SECONDS
kill -INT "$join" 2>/dev/null
wait "$join"; status=$?
join_seconds=$((SECONDS - join_start))
sleep 1
if [ -s stand-in-started ] && [ "$status" = 130 ] && [ "$join_seconds" -lt 10 ] && [ ! -e joined.mp4 ] \
   && grep -q "interrupted; nothing was written to .*joined.mp4" <(unix_text <join.log) \
   && ! pgrep -f 'slow-bin[/\\]ff' >/dev/null && ! ls -A | grep -q '^\.joined'; then
  pass "Ctrl-C during --join ends it in $join_seconds s with status 130, its ffmpeg.exe ended, nothing written"
else
  fail "Ctrl-C during --join (status $status after $join_seconds s): $(unix_text <join.log | tail -3)"
fi

# Real time, windowed, dummy audio: a few seconds, then Esc fades the show out and it exits 0.
# The timing log goes to its default path, C:\logs\..., which is the prefix's drive_c.
mkdir -p "$WINEPREFIX/drive_c/logs"
timing_log="$WINEPREFIX/drive_c/logs/Pellucid - post optimization 3.log"
run_exe "$exe" --windowed --timing-log >realtime.log 2>&1 &
show=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name "Time:" 2>/dev/null | head -1)
sleep 3
if [ -n "$window" ]; then
  xdotool mousemove --window "$window" 400 300 2>/dev/null
  xdotool windowfocus "$window" 2>/dev/null
  # Held for a second: the show reads the key at its own frame rate.
  xdotool keydown Escape sleep 1 keyup Escape 2>/dev/null
fi
wait "$show"; status=$?
if [ -n "$window" ] && [ "$status" = 0 ]; then pass "a windowed real-time run ends with Esc, exit status 0"
else fail "windowed run (window '${window}', status $status): $(unix_text <realtime.log | tail -3)"; fi
if [ "$(head -1 "$timing_log" 2>/dev/null | unix_text)" = 2400 ]; then pass "the timing log is written to C:\\logs\\Pellucid - post optimization 3.log"
else fail "no timing log at C:\\logs\\Pellucid - post optimization 3.log"; fi

# Fullscreen 800 x 600 on a 1024 x 768 display without that mode, answered no: the messages on
# stderr and a clean exit.
refused=$(run_exe "$exe" --dialogs=no 2>&1 >/dev/null | unix_text); status=$?
if [ "$status" = 0 ] && grep -q "The Requested Fullscreen Mode Is Not Supported By" <<<"$refused" \
   && grep -q "Program Will Now Close." <<<"$refused"; then pass "a refused fullscreen with --dialogs=no prints its message and exits 0"
else fail "refused fullscreen (status $status): $refused"; fi

echo "test-windows: $failures failed, in $((SECONDS - start)) s"
[ "$failures" = 0 ]
