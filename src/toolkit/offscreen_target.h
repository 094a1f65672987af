#pragma once
// The offscreen target: a 1024 x 1024 surface with its own GL context sharing all textures
// with the window's context. The frame is drawn there, copied into textures and composed
// onto the window.

#include "platform/display/gl_context.h"

constexpr int offscreenTargetSize = 1024;

struct OffscreenTarget {
    display::OffscreenSurface pbuffer;              // the surface and its context
    display::GlContext* pbufferContext = nullptr;   // the surface's context
    display::GlContext* mainContext = nullptr;      // the window's context, current at creation
};

// The process-wide offscreen target, created once at start-up.
OffscreenTarget& offscreenTarget();
