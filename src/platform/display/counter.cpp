/*
 * Passes on SDL's high-resolution counter; a difference divided by the frequency gives seconds.
 */
#include "platform/display/counter.h"

#include <SDL2/SDL.h>

namespace display {

std::uint64_t performanceCounter() { return SDL_GetPerformanceCounter(); }
std::uint64_t performanceFrequency() { return SDL_GetPerformanceFrequency(); }

}  // namespace display
