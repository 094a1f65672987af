/*
 * Allocates the tables of the render context and converts pixel sizes of the 800 x 600 picture to
 * its scale.
 */
#include "toolkit/render_context.h"

#include <cmath>

#include "assets/mesh_model.h"
#include "toolkit/shader_effects.h"

RenderContext::RenderContext()
    : textureIds(new unsigned int[textureSlotCount]()),
      meshSlots(new MeshSceneFile[meshSlotCount]) {
    createShaderContext(*this);   // touches no GL: no context exists yet
}

RenderContext::~RenderContext() = default;

// Rounds to nearest, halves away from zero: 600 at scale 0.3125 is 187.5, giving 188.
int scaledPixels(const RenderContext& context, int pixels) { return int(std::lround(pixels * context.pixelScale)); }

ScreenCopyPicture screenCopyPictureOf(const RenderContext& context) {
    return {context.resolutionMode, scaledPixels(context, 800), scaledPixels(context, 600), context.pictureTextureSize};
}
