#include "runtime/timing_log.h"

#include "runtime/render_context.h"

// Placeholder until the log lands.
void openTimingLog(RenderContext&, const char*, double) {}
void recordTimingSample(RenderContext&, double, double, int) {}
void writeTimingLog(RenderContext&) {}
