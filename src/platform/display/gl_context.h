#pragma once
// The GL context of the display layer: the window's one context, in which every target the show
// draws into lives (render_target.h), and the framebuffers the window's drawing uses.

namespace display {

struct GlContext;   // opaque: an SDL GL context together with the window it is made current on

// The context current on this thread, or null.
GlContext* currentContext();

// Makes the context current; false when the platform refuses.
bool makeCurrent(GlContext* context);

// A framebuffer object of width x height (RGBA8 colour, 24-bit depth, 8-bit stencil) in the
// current context, bound for drawing and reading in the current target; 0 (said on stderr)
// when it is incomplete.
unsigned int createDrawingFramebuffer(int width, int height);

// Where a framebuffer's picture goes in the window: its lower-left corner and size, and the
// part of the window it may cover (the rest of it is cut).
struct WindowPlacement {
    int x = 0, y = 0, width = 0, height = 0;
    int clipX = 0, clipY = 0, clipWidth = 0, clipHeight = 0;
};

// With the window target current, before the buffer swap: the window goes black and the framebuffer's
// width x height picture is copied in at the placement, unfiltered when it keeps its size.
// The framebuffer is bound for drawing again afterwards.
// drawOver, when given, draws over the picture in the window before the framebuffer is bound again.
void showFramebufferInWindow(unsigned int framebuffer, int width, int height, const WindowPlacement& placement,
                             void (*drawOver)() = nullptr);

}  // namespace display
