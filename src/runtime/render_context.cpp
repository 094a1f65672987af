#include "runtime/render_context.h"

#include "assets/mesh_model.h"
#include "runtime/timing_log.h"
#include "toolkit/shader_effects.h"

int screenCopyResolutionMode = 2;

RenderContext::RenderContext()
    : textureIds(new unsigned int[textureSlotCount]()),
      meshSlots(new MeshSceneFile[meshSlotCount]) {
    createShaderContext(*this);   // touches no GL: no context exists yet
}

RenderContext::~RenderContext() {
    if (logStream.is_open()) logStream.close();
    delete[] logSamples;
}

namespace {
// Constructed before the entry point runs, as the one static engine object.
RenderContext theRenderContext;
}

RenderContext& renderContext() { return theRenderContext; }
