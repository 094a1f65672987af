// The scene's set-up: every render texture, image, mesh, shader program and random table the
// show uses is made here, once, before the music starts.

#include <iterator>
#include <utility>

#include "effects/dust_field.h"
#include "show/main_scene.h"
#include "show/scene_slots.h"
#include "show/scene_timeline.h"
#include "toolkit/random.h"
#include "toolkit/render_context.h"
#include "toolkit/render_passes.h"
#include "toolkit/shader_effects.h"
#include "toolkit/texture_loaders.h"
#include "toolkit/textures.h"

namespace {

using namespace slots;

struct ImageFile {
    const char* path;
    int index;
};

constexpr ImageFile imageFiles[] = {
    {"textures/blob41b.jpg", blobTexture},          {"textures/gradient13a.jpg", gradientTexture},
    {"textures/letters.jpg", lettersTexture},       {"textures/face.jpg", faceTexture},
    {"textures/face2.jpg", secondFaceTexture},      {"textures/g6.jpg", sunTexture},
    {"textures/twirl.jpg", twirlTexture},           {"textures/envmap5aae.jpg", environmentTexture},
    {"textures/round1.jpg", roundTexture},          {"textures/image1.jpg", openingImageTexture},
    {"textures/image6.jpg", openingTrailTexture},   {"textures/navis.jpg", titleCardTextures},
    {"textures/amusic.jpg", titleCardTextures + 1}, {"textures/amv.jpg", titleCardTextures + 2},
};

// The pictures the materials of the three meshes name, as their loading asks for them (colour,
// alpha, bump). Only a head start: a picture missing here is decoded when its mesh is loaded.
constexpr const char* meshColourImages[] = {"meshes/SPHPANEL.JPG", "meshes/TWIRLSKIN.JPG", "meshes/CORE.JPG",
                                            "meshes/STARBLEND.JPG", "meshes/alphaSTARBLEND.JPG"};
constexpr const char* meshBumpImages[] = {"meshes/SPHBUMP.JPG", "meshes/TWIRLBUMP.JPG", "meshes/COREBUMP.JPG",
                                          "meshes/STARBUMP.JPG"};

}  // namespace

void MainScene::prefetchImages() {
    const char* paths[std::size(imageFiles) + 1];
    paths[0] = filmTexturePath;
    for (size_t k = 0; k < std::size(imageFiles); ++k) paths[k + 1] = imageFiles[k].path;
    prefetchTextures(paths, int(std::size(paths)));
    prefetchTextures(meshColourImages, int(std::size(meshColourImages)));
    prefetchNormalMaps(meshBumpImages, int(std::size(meshBumpImages)));
}

bool MainScene::init(RenderContext& context) {
    fluid.initialise(64);
    fluidWorker.start();

    createRenderTexture(context, glowTextureA, 128, 128);
    // Two fluid textures, one drawn with while the other takes the next upload: the first
    // leaves the slot as the spare before the second is made there.
    createRenderTexture(context, fluidTexture, 64, 64);
    spareFluidTexture = std::exchange(resolveTexture(context, fluidTexture), 0u);
    createRenderTexture(context, fluidTexture, 64, 64);
    createRenderTexture(context, glowTextureB, 128, 128);
    createRenderTexture(context, sceneImageTexture, context.pictureTextureSize, context.pictureTextureSize);

    for (const ImageFile& image : imageFiles) {
        if (!loadTexture(context, image.path, image.index)) return false;
    }

    // All three share the depth texture's index; the last (16 x 16) is the one that stays.
    const bool meshesLoaded =
        createProjectionEffect(context, "cgeffects/vertex_projection_anisotropic_normal",
                               "cgeffects/fragment_projection_anisotropic_untextured", "meshes/sphere5.3ds",
                               sphereMesh, shadowDepthTexture, 512, sphereProgram) &&
        createProjectionEffect(context, "cgeffects/vertex_projection_anisotropic_normal",
                               "cgeffects/fragment_projection_anisotropic_untextured_c", "meshes/twirly.3ds",
                               twirlMesh, shadowDepthTexture, 512, twirlProgram) &&
        createProjectionEffect(context, "cgeffects/vertex_projection_all_fish",
                               "cgeffects/fragment_projection_all_star", "meshes/smallstar.3ds", starMesh,
                               shadowDepthTexture, 16, starProgram);
    if (!meshesLoaded) return false;

    // The set-up draws from the shared generator as it stands; it never reseeds it.
    for (int i = 0; i < starCount; ++i) {
        const double r1 = randomUnit();
        const double r2 = randomUnit();
        const double r3 = randomUnit();
        const double r4 = randomUnit();
        starPositions[i] = makeVec3(4 * r3 - 2, 4 * r2 - 2, 2 * r1 - 1);
        starSpeeds[i] = makeVec3(r4 + 0.2, 0, 0);
    }

    sceneTime = timeline::startSceneTime;
    phase = timeline::startPhase;
    rawClock = 0.0;

    createPostEffect(context, "cgeffects/fragment_Blur256", blurProgram);
    createPostEffect(context, "cgeffects/fragment_Blur_circular", circularBlurProgram);
    createPostEffect(context, "cgeffects/fragment_pixelate2", pixelateProgram);
    createPostEffect(context, "cgeffects/fragment_pixelate3", pixelateFadeProgram);

    initDustField(dust);
    return true;
}
