#pragma once
// Inside the display layer: the SDL handles behind the opaque types.

#include <SDL2/SDL.h>

namespace display {

struct GlContext {
    SDL_Window* window = nullptr;     // the drawable it is made current on
    SDL_GLContext context = nullptr;
};

// The one show window (null before createWindow and after destroyWindow).
SDL_Window* sdlWindow();

// Remembers which context is current on this thread.
void noteCurrentContext(GlContext* context);

}  // namespace display
