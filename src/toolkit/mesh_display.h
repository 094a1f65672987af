#pragma once
// Mesh slots of the render context turned into pixels: loading a 3DS file with the textures
// its materials name, the placement matrix of one object, and drawing a slot's objects with
// vertex arrays through a projection effect's programs.

#include <cstdint>

#include "toolkit/geometry.h"

struct RenderContext;

// Flags of drawMesh.
constexpr int meshDrawLit = 1;                // normal and tangent arrays, lighting
constexpr int meshDrawTextured = 2;           // texture coordinates, "decal" and "light" samplers
constexpr int meshDrawMaterialTextures = 4;   // "texture" and "texture2" samplers per object

// Texture index of colour map `textureNumber` of mesh slot `slot`; its normal map is 50 above.
constexpr int meshTextureIndex(int slot, int textureNumber) {
    return 100000 + 100 * slot + textureNumber;
}
constexpr int meshNormalMapOffset = 50;

// CRC-32 (polynomial 04C11DB7, most significant bit first, initial 0, no final inversion)
// of the name's bytes, XORed with its length. The empty name hashes to 0.
std::uint32_t nameHash(const char* name);

// Indices drawn of an object of triangleCount triangles: trunc(triangleCount x fraction x 3),
// kept between none and all of them.
int drawnIndexCount(int triangleCount, float fraction);

// Loads the file into mesh slot `slot`, scales every position by `scale` and loads the
// textures its materials name. A file that cannot be read (missing, not a 3DS scene, cut
// short, without objects) is reported on stderr and counted in the context's
// unreadableMeshes; the slot keeps what could be read. False only when a texture it names
// cannot be loaded (the show cannot go on without it).
[[nodiscard]] bool loadMesh(RenderContext& context, int slot, double scale, const char* path);

// Placement of object `objectIndex` at the animation phase, in row order.
void computeObjectMatrix(RenderContext& context, int slot, int objectIndex, double phase,
                         Matrix4& out);

// Draws every object of the slot with the programs at slots programSlot and programSlot + 1.
// decalTexture and lightTexture are GL texture names already resolved by the caller.
void drawMesh(RenderContext& context, int slot, int flags, double phase,
              unsigned int decalTexture, unsigned int lightTexture, int programSlot);
