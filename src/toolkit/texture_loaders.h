#pragma once
// JPEG files to OpenGL textures in the render context's texture table. Images go up at their
// own size, bottom row first. A file that cannot be read is reported and the loader returns
// false; the show cannot go on without it (exit status 0).

struct RenderContext;

constexpr int filmTextureIndex = 90000;
constexpr const char* filmTexturePath = "textures/superfilm3.jpg";

// Starts decoding these files on threads of their own (the calling thread goes on at once), for
// loadTexture and loadTextureWithAlpha to take up later instead of decoding them then; what
// they report about a file, and when, stays the same. Needs no GL context.
void prefetchTextures(const char* const* paths, int count);
// The same for height images that loadNormalMap will load.
void prefetchNormalMaps(const char* const* paths, int count);

// An RGB texture of the image. A missing file shows "Jpg", an undecodable one "Jpg !".
[[nodiscard]] bool loadTexture(RenderContext& context, const char* path, int textureIndex);

// An RGB normal map from the red channel of a height image, wrapping at the edges.
[[nodiscard]] bool loadNormalMap(RenderContext& context, const char* path, int textureIndex);

// An RGBA texture: colour from one image, alpha from the green channel of another of the
// same size.
[[nodiscard]] bool loadTextureWithAlpha(RenderContext& context, const char* colourPath, const char* alphaPath,
                          int textureIndex);

// The film-grain texture at index 90000, linear filtering.
[[nodiscard]] bool loadFilmTexture(RenderContext& context);
