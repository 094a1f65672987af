#pragma once
// GL contexts of the display layer: the window's context and the offscreen target's context,
// which shares textures with it and renders into its own framebuffer object.

namespace display {

struct GlContext;   // opaque: an SDL GL context together with the window it is made current on

// The context current on this thread, or null.
GlContext* currentContext();

// Makes the context current; false when the platform refuses.
bool makeCurrent(GlContext* context);

// A 1024 x 1024 (or other size) offscreen surface: a second GL context created shared with
// the current one, with a framebuffer object (RGBA8 colour, 24-bit depth, 8-bit stencil)
// created and bound in that context only. Returns to the calling context before it returns.
struct OffscreenSurface {
    GlContext* context = nullptr;
    unsigned int framebuffer = 0;
    int width = 0;
    int height = 0;
};

bool createOffscreenSurface(int width, int height, OffscreenSurface& surface);

// A framebuffer object of width x height (RGBA8 colour, 24-bit depth, 8-bit stencil) in the
// current context, bound for drawing and reading; 0 (said on stderr) when it is incomplete.
unsigned int createDrawingFramebuffer(int width, int height);

// Where a framebuffer's picture goes in the window: its lower-left corner and size, and the
// part of the window it may cover (the rest of it is cut).
struct WindowPlacement {
    int x = 0, y = 0, width = 0, height = 0;
    int clipX = 0, clipY = 0, clipWidth = 0, clipHeight = 0;
};

// In the window's context before the buffer swap: the window goes black and the framebuffer's
// width x height picture is copied in at the placement, unfiltered when it keeps its size.
// The framebuffer is bound for drawing again afterwards.
// drawOver, when given, draws over the picture in the window before the framebuffer is bound again.
void showFramebufferInWindow(unsigned int framebuffer, int width, int height, const WindowPlacement& placement,
                             void (*drawOver)() = nullptr);

}  // namespace display
