/*
 * Loads 3DS scenes into the context's mesh slots and draws them through a pair of programs.
 * Loading fills scene.textureNumbers, which drawing later reads to find each object's colour and
 * normal maps, so loadMesh has to come before drawMesh for a slot. Placements are built on the
 * texture matrix: drawMesh passes that matrix to the vertex program, and computeObjectMatrix reads
 * it back for the caller. Both leave the texture matrix at identity and the modelview as the
 * current mode whenever they get past their argument checks.
 */
#include "toolkit/mesh_display.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/mesh_model.h"
#include "platform/display/gl_entry_points.h"
#include "platform/display/draw.h"
#include "platform/display/matrix_stack.h"
#include "platform/display/pipeline_state.h"
#include "toolkit/render_context.h"
#include "toolkit/shader_effects.h"
#include "toolkit/texture_loaders.h"
#include "toolkit/textures.h"

namespace {

constexpr double radiansToDegrees = 180.0 / 3.14159265358979323846;

// Parameter slots of the projection effect's programs.
constexpr int decalParameter = 7;
constexpr int materialNormalMapParameter = 8;    // "texture"
// Two sampler names share this slot: drawMesh fetches "light" once before its object loop, and
// bindMaterialTextures fetches "texture2" into the same slot per object.
constexpr int lightParameter = 9;                // "light", or "texture2" for the colour map
constexpr int objectMatrixParameter = 14;        // "ModelViewObject"

// Guards the indexing of context.meshSlots; the public functions that take a slot test it before
// touching the array.
bool isMeshSlot(int slot) { return slot >= 0 && slot < meshSlotCount; }

// One material group whose material names a texture map.
struct TexturedGroup {
    // Both names are borrowed pointers, not copies, so the scene's materials must stay unchanged
    // while the list of groups is in use.
    const char* colourName;
    const char* bumpName;
    std::uint32_t hash;
    int canonical;   // the first group with the same texture
    bool loaded;
};

// Map names come from the file and are meant as bare file names inside "meshes"; a name
// that reaches into another folder is not followed.
bool isBareFileName(const char* name) {
    return std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr;
}

// Works in three passes: collect the groups that name a texture map, point duplicates at their
// first occurrence, then load each distinct map once. Maps A, B, A give the numbers 0, 1, 0, while
// A, A, B give 0, 0, 2, so numbers may have gaps. Entries of textureNumbers past the textured
// groups stay 0.
bool loadMaterialTextures(RenderContext& context, int slot, MeshSceneFile& scene) {
    int groupCount = 0;
    for (const MeshObject& object : scene.objects) groupCount += object.materialIdCount();
    scene.textureNumbers.assign(static_cast<std::size_t>(groupCount), 0);

    std::vector<TexturedGroup> groups;
    for (const MeshObject& object : scene.objects) {
        for (int k = 0; k < object.materialIdCount(); ++k) {
            const MeshMaterial& material = scene.material(object.materialId(k));
            const std::uint32_t hash = nameHash(material.textureMap().fileName);
            // A material without a texture map has an empty name, which hashes to 0; it gets no
            // group and takes no number.
            if (hash == 0) continue;
            groups.push_back(TexturedGroup{material.textureMap().fileName, material.bumpMap().fileName, hash,
                                           static_cast<int>(groups.size()), false});
        }
    }
    // Groups naming the same file share the first one's texture.
    for (std::size_t k = 0; k < groups.size(); ++k) {
        // Searching upward finds the earliest match, whose own canonical number is already settled
        // because k only grows. Hashes stand in for the names here; the strings are not compared.
        for (std::size_t j = 0; j < k; ++j) {
            if (groups[j].hash == groups[k].hash) {
                groups[k].canonical = groups[j].canonical;
                break;
            }
        }
        scene.textureNumbers[k] = groups[k].canonical;
    }

    for (TexturedGroup& group : groups) {
        TexturedGroup& first = groups[static_cast<std::size_t>(group.canonical)];
        if (first.loaded) continue;
        // Marked before the name is checked, so a name that is passed over is not looked at again
        // for later groups sharing it.
        first.loaded = true;
        // The match is case-sensitive: "WOOD.JPG" is loaded and "wood.jpg" is passed over. Passing
        // over a name is not a failure; only a load that returns false ends the function early.
        if (std::strstr(first.colourName, "JPG") == nullptr || !isBareFileName(first.colourName)) continue;
        const int index = meshTextureIndex(slot, group.canonical);
        const std::string colourPath = std::string("meshes/") + first.colourName;
        if (std::strstr(first.colourName, "BLEND") != nullptr) {
            // The prefix joins the name directly, so "BLEND1.JPG" takes its alpha from
            // "meshes/alphaBLEND1.JPG".
            const std::string alphaPath = std::string("meshes/alpha") + first.colourName;
            if (!loadTextureWithAlpha(context, colourPath.c_str(), alphaPath.c_str(), index)) return false;
        } else if (!loadTexture(context, colourPath.c_str(), index)) {
            return false;
        }
        // The bump map is optional and is taken from the first group naming the colour map. In
        // slot 2, number 3 has its colour at index 100203 and its normal map at 100253.
        if (first.bumpName[0] != '\0' && isBareFileName(first.bumpName)) {
            const std::string bumpPath = std::string("meshes/") + first.bumpName;
            if (!loadNormalMap(context, bumpPath.c_str(), index + meshNormalMapOffset)) return false;
        }
    }
    return true;
}

// The object's placement as successive operations on the current matrix (the texture
// matrix), from the identity.
void buildPlacement(const RenderContext& context, const MeshScene& scene, int objectIndex, double phase) {
    // Each step applies in the frame left by the ones before, so a vertex meets them in reverse:
    // scale, pivot, base rotation, animated rotation, animated position, then the context's
    // rotation and offset. Reordering them moves the object. The scene's angles are in radians and
    // are converted, while context.meshAngle is passed on as it is.
    gfx::loadIdentity();
    gfx::translate(context.meshOffset.x, context.meshOffset.y, context.meshOffset.z);
    gfx::rotate(context.meshAngle, context.meshAxis.x, context.meshAxis.y, context.meshAxis.z);
    const Vec3 position = scene.positionAt(objectIndex, phase);
    gfx::translate(position.x, position.y, position.z);
    const Vec4 rotation = scene.rotationAt(objectIndex, phase);
    gfx::rotate(rotation.w * radiansToDegrees, rotation.x, rotation.y, rotation.z);
    const Vec4& base = scene.baseRotation(objectIndex);
    gfx::rotate(base.w * radiansToDegrees, base.x, base.y, base.z);
    const Vec3& pivot = scene.pivot(objectIndex);
    gfx::translate(pivot.x, pivot.y, pivot.z);
    // Only the x component is used, for all three axes, so the placement scales uniformly.
    const double s = context.meshScale.x;
    gfx::scale(s, s, s);
}

void bindMaterialTextures(RenderContext& context, const MeshSceneFile& scene, int slot, int objectIndex,
                          int programSlot) {
    // The index is not checked here; drawMesh makes sure it lies within textureNumbers before
    // calling.
    const int textureNumber = scene.textureNumbers[static_cast<std::size_t>(objectIndex)];
    const int colourIndex = meshTextureIndex(slot, textureNumber);
    const int fragment = programSlot + 1;
    fetchParameter(context, fragment, materialNormalMapParameter, "texture");
    setTextureParameter(context, fragment, materialNormalMapParameter,
                        resolveTexture(context, colourIndex + meshNormalMapOffset));
    fetchParameter(context, fragment, lightParameter, "texture2");
    setTextureParameter(context, fragment, lightParameter, resolveTexture(context, colourIndex));
    enableTextureParameter(context, fragment, materialNormalMapParameter);
    enableTextureParameter(context, fragment, lightParameter);
}

}  // namespace

// Each byte enters at the top of the register and is shifted out over eight steps. A name of the
// single byte 0x01 reaches 0x80000000 after seven shifts, becomes 0x04C11DB7 on the eighth, and
// with length 1 hashes to 0x04C11DB6.
std::uint32_t nameHash(const char* name) {
    std::uint32_t crc = 0;
    std::uint32_t length = 0;
    for (const char* p = name; *p != '\0'; ++p, ++length) {
        crc ^= static_cast<std::uint32_t>(static_cast<unsigned char>(*p)) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc ^ length;
}

// Ten triangles at 0.25 give 7.5, cut to 7 indices: two whole triangles and one index over, which
// GL ignores. The limits are tested in double because converting an out-of-range value to int is
// undefined; a fraction of 2 gives 60, held to 30.
int drawnIndexCount(int triangleCount, float fraction) {
    const double all = 3.0 * triangleCount;
    const double wanted = std::trunc(static_cast<double>(triangleCount) * fraction * 3.0);
    if (!(wanted > 0.0)) return 0;   // also NaN
    return wanted >= all ? static_cast<int>(all) : static_cast<int>(wanted);
}

// A slot number out of range loads nothing and still returns true, since false is kept for a
// texture that fails to load.
bool loadMesh(RenderContext& context, int slot, double scale, const char* path) {
    if (!isMeshSlot(slot)) return true;
    MeshSceneFile& scene = context.meshSlots[slot];
    MeshScene& loader = scene;
    const bool loaded = loader.load(path);
    // The show runs on with what could be read (an empty slot draws nothing), but says so.
    const std::string problem = !scene.loadProblem.empty() ? scene.loadProblem
                                : loaded && scene.objectCount() == 0 ? "it holds no mesh objects"
                                : !loaded ? "not a 3DS scene this reader understands" : "";
    if (!problem.empty()) {
        std::fprintf(stderr, "zenthar: cannot load %s: %s\n", path, problem.c_str());
        context.unreadableMeshes += 1;
    }
    // Positions are multiplied in place, so this must run once per load. Pivots and animated
    // positions, which buildPlacement reads, are not scaled here.
    for (MeshObject& object : scene.objects) {
        for (Vec3& p : object.positions) {
            p.x = static_cast<float>(p.x * scale);
            p.y = static_cast<float>(p.y * scale);
            p.z = static_cast<float>(p.z * scale);
        }
    }
    return loadMaterialTextures(context, slot, scene);
}

// An invalid slot or object index gives the identity rather than an error. Otherwise the same
// buildPlacement as in drawMesh is used, so the result matches the placement the programs receive.
void computeObjectMatrix(RenderContext& context, int slot, int objectIndex, double phase, Matrix4& out) {
    if (!isMeshSlot(slot) || objectIndex < 0 || objectIndex >= context.meshSlots[slot].objectCount()) {
        setIdentity(out);
        return;
    }
    gfx::matrixMode(gfx::MatrixMode::modelView);
    gfx::pushMatrix();
    gfx::matrixMode(gfx::MatrixMode::texture);
    buildPlacement(context, context.meshSlots[slot], objectIndex, phase);
    // Taken before the texture matrix is reset on the next line, which would otherwise lose the
    // placement.
    const gfx::Matrix4 columns = gfx::topMatrix(gfx::MatrixMode::texture);
    gfx::loadIdentity();
    gfx::matrixMode(gfx::MatrixMode::modelView);
    gfx::popMatrix();
    std::array<double, 16> values;
    for (int k = 0; k < 16; ++k) values[static_cast<std::size_t>(k)] = columns.m[k];
    // The copied values are still in column order, with the translation at 12 to 14; the transpose
    // moves it to 3, 7 and 11, where transformPoint expects it.
    setElements(out, values);
    transposeInPlace(out);
}

void drawMesh(RenderContext& context, int slot, int flags, double phase, unsigned int decalTexture,
              unsigned int lightTexture, int programSlot) {
    if (!isMeshSlot(slot)) return;
    const MeshSceneFile& scene = context.meshSlots[slot];

    // Depth test, lighting and texturing are set afresh on each call, so the flags of an earlier
    // draw do not carry over. They are not restored at the end.
    gfx::setDepthTest(true);
    gfx::setLighting(false);
    gfx::setTexturing(false);
    if (context.drawWithoutDepth) {
        gfx::setDepthTest(false);
        gfx::setBlend(true);
        gfx::setBlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }

    if (flags & meshDrawLit) gfx::setLighting(true);
    if (flags & meshDrawTextured) {
        gfx::setTexturing(true);
        // The samplers belong to the fragment program at programSlot + 1; the placement matrix
        // goes to the program at programSlot itself.
        const int fragment = programSlot + 1;
        fetchParameter(context, fragment, decalParameter, "decal");
        setTextureParameter(context, fragment, decalParameter, decalTexture);
        fetchParameter(context, fragment, lightParameter, "light");
        setTextureParameter(context, fragment, lightParameter, lightTexture);
        enableTextureParameter(context, fragment, decalParameter);
        enableTextureParameter(context, fragment, lightParameter);
    }

    for (int i = 0; i < scene.objectCount(); ++i) {
        const MeshObject& object = scene.object(i);

        // The last material group's diffuse colour stays.
        gfx::setColour(1.0f, 1.0f, 1.0f);
        for (int k = 0; k < object.materialIdCount(); ++k) {
            const Color3& c = scene.material(object.materialId(k)).diffuseColour();
            gfx::setColour(c.red, c.green, c.blue);
        }
        // Objects beyond the scene's textured groups have no material textures of their own.
        if ((flags & meshDrawMaterialTextures) && object.materialIdCount() > 0 &&
            static_cast<std::size_t>(i) < scene.textureNumbers.size()) {
            bindMaterialTextures(context, scene, slot, i, programSlot);
        }

        gfx::VertexArrays arrays;
        // The arrays point into the object's own storage, so the object must not change before the
        // draw call below.
        arrays.positions = &object.position(0)->x;
        // The second texture coordinate set carries the tangents, given with the normals.
        if (flags & meshDrawTextured) {
            arrays.texCoords0 = &object.texCoord(0)->u;
            // Tangents need both flags: lit alone supplies normals only, while lit and textured
            // together supply texture coordinates, tangents and normals.
            if (flags & meshDrawLit) arrays.texCoords1 = &object.tangent(0)->x;
        }
        if (flags & meshDrawLit) arrays.normals = &object.normal(0)->x;

        // The programs get the camera in "ModelViewProj" and the placement in
        // "ModelViewObject"; the modelview matrix itself is left alone.
        gfx::pushMatrix();
        // The push was made on the modelview stack, so the mode must return to the modelview
        // before the pop. This relies on the caller entering with the modelview current; each pass
        // leaves it so for the next.
        gfx::matrixMode(gfx::MatrixMode::texture);
        buildPlacement(context, scene, i, phase);
        setTextureMatrix(context, programSlot, objectMatrixParameter);
        gfx::matrixMode(gfx::MatrixMode::modelView);
        gfx::popMatrix();

        // Indices are taken from the start of the list, so at a drawFraction of 0.5 an object of
        // 100 triangles shows its first 50, from 150 indices.
        const int count = drawnIndexCount(object.triangleCount(), context.drawFraction);
        if (count > 0) gfx::drawIndexedTriangles(arrays, object.vertexCount(), &object.triangle(0)->a, count);
    }

    // Without this reset the last object's placement would stay on the texture matrix and distort
    // the texture coordinates of later fixed-function drawing.
    gfx::matrixMode(gfx::MatrixMode::texture);
    gfx::loadIdentity();
    gfx::matrixMode(gfx::MatrixMode::modelView);
}
