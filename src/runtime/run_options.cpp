/*
 * Turns the size flags into one mode number, mode320 overriding mode640.
 */
#include "runtime/run_options.h"

int resolutionModeFor(const RunOptions& options) {
    int mode = options.mode640 ? 1 : 2;
    if (options.mode320) mode = 3;
    return mode;
}
