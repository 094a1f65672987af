/*
 * Creates the offscreen surface and switches drawing between it and the window.
 * createOffscreenTarget stores both targets, and the other functions that take an OffscreenTarget
 * rely on those pointers, so it must have succeeded first. A pass makes the surface current, may
 * divert drawing to another framebuffer with drawIntoFramebuffer, and returns with
 * drawIntoSurface.
 */
#include "toolkit/offscreen_target.h"

#include <GL/gl.h>

#include "platform/display/gl_context.h"
#include "platform/display/gl_entry_points.h"
#include "platform/display/matrix_stack.h"
#include "platform/display/pipeline_state.h"
#include "platform/shading/shading.h"
#include "toolkit/render_context.h"

namespace {

// The window's pixel path: no per-fragment operations and tightly defined pack state, so
// copies and read-backs carry the colours unchanged.
void setFlatWindowState() {
    const GLenum capabilities[] = {GL_BLEND, GL_DEPTH_TEST, GL_DITHER, GL_STENCIL_TEST};
    for (const GLenum capability : capabilities) glDisable(capability);
    // OpenGL ES has no logic operations.
    if (shading::currentDialect() == shading::Dialect::desktop330) glDisable(GL_COLOR_LOGIC_OP);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    // The calls above go straight to GL, past the state gfx keeps, so this has to follow them.
    gfx::adoptDriverState();
}

}  // namespace

bool createOffscreenTarget(OffscreenTarget& target, int size) {
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::perspective(65.0, 4.0 / 3.0, 0.001, 157.0);
    gfx::matrixMode(gfx::MatrixMode::modelView);

    display::RenderTarget* const window = display::currentTarget();
    if (window == nullptr) return false;
    display::RenderTarget* const surface = display::createFramebufferTarget(size, size);
    if (surface == nullptr) return false;
    // The old surface is released only now that its replacement exists, so both failure returns
    // above leave target unchanged.
    display::releaseFramebufferTarget(target.surface);
    target.surface = surface;
    target.window = window;
    setFlatWindowState();
    return true;
}

void makeMainCurrent(RenderContext& context, OffscreenTarget& target) {
    display::makeTargetCurrent(target.window);
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::loadIdentity();
    gfx::perspective(75.0 + context.fovOffset, 1.0, context.nearPlane, context.farPlane);
    gfx::matrixMode(gfx::MatrixMode::modelView);
    gfx::loadIdentity();
}

void makeOffscreenCurrent(OffscreenTarget& target) { display::makeTargetCurrent(target.surface); }

// Only the framebuffer binding changes: a viewport set beforehand, as renderTwoPass does for its
// depth pass, still applies.
void drawIntoFramebuffer(unsigned int framebuffer) { ext::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer); }

void drawIntoSurface(OffscreenTarget& target) {
    ext::glBindFramebuffer(GL_FRAMEBUFFER, display::framebufferTargetParts(target.surface).framebuffer);
}
