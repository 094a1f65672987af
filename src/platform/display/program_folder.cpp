/*
 * Copies SDL's base path into a string and frees the buffer, which SDL hands over to the caller.
 */
#include "platform/display/program_folder.h"

#include <SDL2/SDL.h>

namespace display {

std::string programFolder() {
    char* const base = SDL_GetBasePath();
    if (base == nullptr) return {};
    std::string folder(base);
    SDL_free(base);
    return folder;
}

}  // namespace display
