#include "toolkit/render_context.h"

#include <cmath>

#include "assets/mesh_model.h"
#include "toolkit/shader_effects.h"

RenderContext::RenderContext()
    : textureIds(new unsigned int[textureSlotCount]()),
      meshSlots(new MeshSceneFile[meshSlotCount]) {
    createShaderContext(*this);   // touches no GL: no context exists yet
}

namespace {
// Constructed before the entry point runs, as the one static engine object.
RenderContext theRenderContext;
}

RenderContext& renderContext() { return theRenderContext; }

int scaledPixels(const RenderContext& context, int pixels) { return int(std::lround(pixels * context.pixelScale)); }

ScreenCopyPicture screenCopyPictureOf(const RenderContext& context) {
    return {context.resolutionMode, scaledPixels(context, 800), scaledPixels(context, 600), context.pictureTextureSize};
}
