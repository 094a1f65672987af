#include "assets/texture_loaders.h"

// Filled in with the decoder; until then nothing is loaded.
void loadTexture(RenderContext&, const char*, int) {}
void loadNormalMap(RenderContext&, const char*, int) {}
void loadTextureWithAlpha(RenderContext&, const char*, const char*, int) {}
void loadFilmTexture(RenderContext&) {}
