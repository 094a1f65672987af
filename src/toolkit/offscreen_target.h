#pragma once
// The offscreen target: a 1024 x 1024 framebuffer object with a colour and a depth texture in
// the window's GL context, drawn into as a target of its own (platform/display/render_target.h).
// The frame's content is drawn there, copied into textures and composed onto the window.

#include "platform/display/render_target.h"

struct RenderContext;

constexpr int offscreenTargetSize = 1024;

// Owns its surface, which ends with it.
struct OffscreenTarget {
    display::RenderTarget* surface = nullptr;   // the offscreen framebuffer's target
    display::RenderTarget* window = nullptr;    // the window's target, current at creation

    OffscreenTarget() = default;
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;
    ~OffscreenTarget() { display::releaseFramebufferTarget(surface); }
};

// Called once at start-up with the window's target current: sets the window's start projection
// and flat pixel state and creates the surface. False when the surface cannot be made: the show
// cannot run without it and ends quietly (exit status 0).
// The surface is size x size: offscreenTargetSize, or larger for a picture larger than 800 x 600.
[[nodiscard]] bool createOffscreenTarget(OffscreenTarget& target, int size = offscreenTargetSize);

// Begins a window frame: the window's target becomes current with the offscreen projection of
// the render context (75 degrees + fovOffset, aspect 1, nearPlane, farPlane) and an identity
// modelview.
void makeMainCurrent(RenderContext& context, OffscreenTarget& target);

// The passes draw into the offscreen surface through this: its framebuffer is bound, with the
// viewport and the rest of the state it was left in.
void makeOffscreenCurrent(OffscreenTarget& target);

// With the offscreen target current: a pass draws into the framebuffer of a depth texture
// (depthTextureFramebuffer in textures.h) for a while, then into the surface again.
void drawIntoFramebuffer(unsigned int framebuffer);
void drawIntoSurface(OffscreenTarget& target);
