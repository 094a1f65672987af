#include "toolkit/offscreen_target.h"

#include <GL/gl.h>

#include "platform/display/matrix_stack.h"
#include "platform/display/pipeline_state.h"
#include "toolkit/render_context.h"

OffscreenTarget& offscreenTarget() {
    static OffscreenTarget target;
    return target;
}

namespace {

// The window context's pixel path: no per-fragment operations, identity pixel transfer and
// tightly defined pack state, so copies and read-backs carry the colours unchanged.
void setFlatWindowState() {
    const GLenum capabilities[] = {GL_ALPHA_TEST, GL_BLEND,      GL_DEPTH_TEST, GL_DITHER,
                                   GL_FOG,        GL_LIGHTING,   GL_LOGIC_OP,   GL_STENCIL_TEST,
                                   GL_TEXTURE_1D, GL_TEXTURE_2D};
    for (const GLenum capability : capabilities) glDisable(capability);
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    glPixelTransferf(GL_RED_SCALE, 1.0f);
    glPixelTransferf(GL_RED_BIAS, 0.0f);
    glPixelTransferf(GL_GREEN_SCALE, 1.0f);
    glPixelTransferf(GL_GREEN_BIAS, 0.0f);
    glPixelTransferf(GL_BLUE_SCALE, 1.0f);
    glPixelTransferf(GL_BLUE_BIAS, 0.0f);
    glPixelTransferf(GL_ALPHA_SCALE, 1.0f);
    glPixelTransferf(GL_ALPHA_BIAS, 0.0f);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    gfx::adoptDriverState();
}

}  // namespace

bool createOffscreenTarget(OffscreenTarget& target, int size) {
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::perspective(65.0, 4.0 / 3.0, 0.001, 157.0);
    gfx::matrixMode(gfx::MatrixMode::modelView);

    display::GlContext* const windowContext = display::currentContext();
    if (!windowContext) return false;
    if (!display::createOffscreenSurface(size, size, target.pbuffer)) return false;
    target.pbufferContext = target.pbuffer.context;
    if (!target.pbufferContext) return false;
    target.mainContext = windowContext;

    // The surface's creation hands the window context back; make sure of it before touching state.
    display::makeCurrent(windowContext);
    setFlatWindowState();
    return true;
}

void makeMainCurrent(RenderContext& context, OffscreenTarget& target) {
    display::makeCurrent(target.mainContext);
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::loadIdentity();
    gfx::perspective(75.0 + context.fovOffset, 1.0, context.nearPlane, context.farPlane);
    gfx::matrixMode(gfx::MatrixMode::modelView);
    gfx::loadIdentity();
}

void makeOffscreenCurrent(OffscreenTarget& target) { display::makeCurrent(target.pbufferContext); }
