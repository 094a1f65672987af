#pragma once
// The one engine object all drawing code is handed (the run keeps it, runtime/show_run.h):
// shader programs and their parameters, the texture-name table, the mesh slots, camera and
// light, mesh placement, the offscreen projection and the resolution mode.

#include <memory>

#include "toolkit/geometry.h"

struct ShaderContext;
struct ShaderProgram;
struct ShaderParameter;
class MeshSceneFile;

constexpr int programSlotCount = 1000;
constexpr int parameterSlotCount = 16;
constexpr int textureSlotCount = 3000000;
constexpr int meshSlotCount = 1000;
constexpr int absoluteTextureIndex = 85000;   // indices from here up ignore textureBase

constexpr int profileArbVertex = 6150;
constexpr int profileArbFragment = 7000;

struct RenderContext {
    RenderContext();
    ~RenderContext();   // where the mesh slots' type is complete
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;

    Vec3Record cameraEye = makeVec3(0, 2, 0);
    Vec3Record cameraCentre = makeVec3(0, 0, 0);
    Vec3Record cameraUp = makeVec3(0, 0, 1);
    Vec3Record lightEye = makeVec3(0, 0, 0);
    Vec3Record lightCentre = makeVec3(0, 0, 0);
    Vec3Record lightUp = makeVec3(0, 0, 0);

    Vec3Record meshOffset = makeVec3(0, 0, 0);
    double meshAngle = 0.0;                 // degrees
    Vec3Record meshAxis = makeVec3(0, 0, 0);
    Vec3Record meshScale = makeVec3(1, 1, 1);
    float drawFraction = 1.0f;
    bool drawWithoutDepth = false;

    ShaderContext* shaderContext = nullptr;
    ShaderProgram* programs[programSlotCount] = {};
    ShaderParameter* parameters[programSlotCount][parameterSlotCount] = {};
    int vertexProfile = profileArbVertex;
    int fragmentProfile = profileArbFragment;

    std::unique_ptr<unsigned int[]> textureIds;     // textureSlotCount GL texture names, 0 = empty
    int textureBase = 0;

    // The framebuffers that draw into the depth textures (createDepthTexture), by texture slot.
    struct DepthFramebuffer {
        const unsigned int* slot = nullptr;
        unsigned int texture = 0;
        unsigned int framebuffer = 0;
    };
    static constexpr int depthFramebufferCount = 8;
    DepthFramebuffer depthFramebuffers[depthFramebufferCount] = {};

    std::unique_ptr<MeshSceneFile[]> meshSlots;     // meshSlotCount scenes, loaded at most once each
    int unreadableMeshes = 0;                       // mesh files that could not be read (reported)

    int resolutionMode = 2;     // 1 = 640 x 480, 2 = 800 x 600, 3 = 320 x 240
    double fovOffset = 0.0;     // degrees, added to the 75-degree offscreen field of view
    double nearPlane = 1.5;
    double farPlane = 100.0;
    int copySize = 512;

    // A picture drawn larger or smaller than 800 x 600 (resolution mode 2): every pixel size
    // of the show scales with pixelScale; the offscreen target and the scene image texture are
    // pictureTextureSize square, the next power of two from 1024 up that holds the picture.
    double pixelScale = 1.0;
    int pictureTextureSize = 1024;
};

// A pixel size of the 800 x 600 show at the context's scale.
int scaledPixels(const RenderContext& context, int pixels);

// What the screen-copy quad shows of a texture the context's picture was copied into.
ScreenCopyPicture screenCopyPictureOf(const RenderContext& context);
