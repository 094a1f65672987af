#pragma once
// The offscreen target: a 1024 x 1024 surface with its own GL context sharing all textures
// with the window's context. The frame is drawn there, copied into textures and composed
// onto the window.

#include "platform/display/gl_context.h"

struct RenderContext;

constexpr int offscreenTargetSize = 1024;

struct OffscreenTarget {
    display::OffscreenSurface pbuffer;              // the surface and its context
    display::GlContext* pbufferContext = nullptr;   // the surface's context
    display::GlContext* mainContext = nullptr;      // the window's context, current at creation
};

// The process-wide offscreen target, created once at start-up.
OffscreenTarget& offscreenTarget();

// Called once at start-up with the window's context current: sets the window context's start
// projection and flat pixel state and creates the surface. False when the surface cannot be
// made: the show cannot run without it and ends quietly (exit status 0).
// The surface is size x size: offscreenTargetSize, or larger for a picture larger than 800 x 600.
[[nodiscard]] bool createOffscreenTarget(OffscreenTarget& target, int size = offscreenTargetSize);

// Begins a window frame: the window's context becomes current with the offscreen projection of
// the render context (75 degrees + fovOffset, aspect 1, nearPlane, farPlane) and an identity
// modelview.
void makeMainCurrent(RenderContext& context, OffscreenTarget& target);

// The passes draw into the offscreen surface through this.
void makeOffscreenCurrent(OffscreenTarget& target);
