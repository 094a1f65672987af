#pragma once
// Inside the display layer: the SDL handles behind the opaque types.

#include <SDL2/SDL.h>

#include "platform/display/matrix_stack.h"
#include "platform/display/pipeline_state.h"

namespace display {

struct GlContext {
    SDL_Window* window = nullptr;     // the drawable it is made current on
    SDL_GLContext context = nullptr;
    gfx::PipelineState pipelineState;   // what the layer has set in it; a new context has the defaults
    gfx::MatrixStacks matrixStacks;     // its matrix stacks; a new context's hold one identity matrix each
};

// The one show window (null before createWindow and after destroyWindow).
SDL_Window* sdlWindow();

// Remembers which context is current on this thread.
void noteCurrentContext(GlContext* context);

}  // namespace display
