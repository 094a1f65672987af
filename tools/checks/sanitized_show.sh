#!/usr/bin/env bash
# The real program built with AddressSanitizer and UndefinedBehaviorSanitizer: a few seconds
# captured at the start, the middle and the end of the show, and a short video. Every run
# must end with status 0 and without a single sanitizer report. Needs a display.
set -euo pipefail
build=$(cd "${1:?usage: sanitized_show.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Mesa unloads its driver when the display closes, before LeakSanitizer looks at what is left:
# loaded from the start, the driver's allocations stay attributable (and are suppressed with
# the system's others in lsan.supp) instead of showing up as leaks of an unknown module.
lib=/usr/lib/$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
preload=
for library in "$lib/libGLX_mesa.so.0" "$lib/dri/swrast_dri.so"; do
    [[ -e $library ]] && preload="$preload $library"
done
export LD_PRELOAD="${preload# }"
export ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$here/lsan.supp
export SDL_AUDIODRIVER=dummy

runs=(
    "--capture=$out/start --fps=10 --to=3"
    "--capture=$out/middle --fps=10 --from=100 --to=103"
    "--capture=$out/end --fps=10 --from=200"
    "--video=$out/part.mp4 --fps=10 --from=40 --to=41"
)
failed=0
for arguments in "${runs[@]}"; do
    # The paths come from mktemp: no spaces to split on.
    # shellcheck disable=SC2086
    if "$build/zenthar" $arguments > "$out/log" 2>&1 && ! grep -qE 'runtime error|Sanitizer' "$out/log"; then
        echo "sanitized show: zenthar $arguments: clean"
    else
        echo "sanitized show: zenthar $arguments: FAILED"
        cat "$out/log"
        failed=1
    fi
done
exit $failed
