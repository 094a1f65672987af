#pragma once
// The render context and offscreen target of a test or benchmark program, one each for the
// whole program as the show's run has one each: made on first use and kept until it ends.

#include "toolkit/offscreen_target.h"
#include "toolkit/render_context.h"

inline RenderContext& renderContext() {
    static RenderContext context;
    return context;
}

inline OffscreenTarget& offscreenTarget() {
    static OffscreenTarget target;
    return target;
}
