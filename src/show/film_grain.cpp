/*
 * Adds one randomly shifted and turned textured quad to the frame already drawn, then restores the
 * caller's matrix but leaves its own pipeline state applied.
 */
#include "show/film_grain.h"

#include <GL/gl.h>

#include "platform/display/draw.h"
#include "platform/display/matrix_stack.h"
#include "platform/display/pipeline_state.h"
#include "show/scene_timeline.h"
#include "toolkit/geometry.h"
#include "toolkit/random.h"
#include "toolkit/texture_loaders.h"
#include "toolkit/textures.h"

void drawFilmGrain(RenderContext& context, double alpha, double sizeOffset) {
    // Added by its alpha over the frame, without depth, within the letterbox scissor.
    constexpr gfx::PipelineState grainState{.blend = true, .blendSource = GL_SRC_ALPHA, .blendDestination = GL_ONE,
                                            .depthWrite = true, .cullBackFaces = true, .texturing = true,
                                            .scissor = true};
    gfx::applyState(grainState);
    gfx::pushMatrix();
    bindTexture(context, filmTextureIndex);
    gfx::setColour(1, 1, 1, timeline::clamp(alpha, 0, 1));
    gfx::loadIdentity();
    // Each value is drawn in its own statement, which fixes the order the generator is read in; as
    // arguments of one call, C++ would leave that order open.
    const double r1 = randomUnit();
    const double r2 = randomUnit();
    const double x = 0.1 * (r1 - 0.5);
    const double y = 0.1 * (r2 - 0.5);
    // Eye and centre share x and y, so the view slides without tilting: r1 = 0.9 gives x = 0.04.
    gfx::lookAt(x, y, 3.2, x, y, 0, 0, 1, 0);
    const double r3 = randomUnit();
    drawTiledBillboard(360 * r3, 3.5 + sizeOffset, 3.5 + sizeOffset);
    gfx::popMatrix();
}
