#!/usr/bin/env bash
# How long a seek takes in the real-time show: the show paused, then each key pressed and the
# time until the window title says the show is at the new time. Runs on a display of its own.
# Usage: bench/seek_time.sh [BUILD_DIR]   (LP_NUM_THREADS as for the show)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
export ZENTHAR="$build/zenthar" SDL_AUDIODRIVER=dummy
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$ZENTHAR" --windowed --no-music --dialogs=no >/dev/null 2>&1 & pid=$!
  id=$(xdotool search --sync --all --pid $pid --name . | head -1)
  # The snapshots are rehearsed in the first seconds; measured once they are there.
  sleep 8
  xdotool key --window $id space; sleep 0.5
  for step in "2 74.1" "Right 79.1" "Left 74.1" "Next 44.1" "Prior 74.1" "3 130" "Next 100" "Home 1.66667e-" "1 32.2"; do
    set -- $step
    start=$(date +%s.%N)
    xdotool key --window $id $1
    until xdotool getwindowname $id | grep -q "Time:$2"; do sleep 0.01; done
    end=$(date +%s.%N)
    awk -v k="$1" -v t="$2" -v a="$start" -v b="$end" "BEGIN { printf \"%-6s to %-8s %.3f s\\n\", k, t, b - a }"
    sleep 0.3
  done
  kill -TERM $pid; wait $pid'
