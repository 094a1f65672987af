// The scene's set-up: every render texture, image, mesh, shader program and random table the
// show uses is made here, once, before the music starts.

#include "effects/dust_field.h"
#include "show/main_scene.h"
#include "show/scene_timeline.h"
#include "toolkit/random.h"
#include "toolkit/render_context.h"
#include "toolkit/render_passes.h"
#include "toolkit/shader_effects.h"
#include "toolkit/texture_loaders.h"
#include "toolkit/textures.h"

namespace {

struct ImageFile {
    const char* path;
    int index;   // added to the scene's index base
};

constexpr ImageFile imageFiles[] = {
    {"textures/blob41b.jpg", 10},    {"textures/gradient13a.jpg", 12}, {"textures/letters.jpg", 13},
    {"textures/face.jpg", 14},       {"textures/face2.jpg", 114},      {"textures/g6.jpg", 15},
    {"textures/twirl.jpg", 17},      {"textures/envmap5aae.jpg", 18},  {"textures/round1.jpg", 19},
    {"textures/image1.jpg", 20},     {"textures/image6.jpg", 21},      {"textures/navis.jpg", 30},
    {"textures/amusic.jpg", 31},     {"textures/amv.jpg", 32},
};

}  // namespace

bool MainScene::init(RenderContext& context) {
    indexBase = 0;
    fluid.initialise(64);

    sceneImageTexture = indexBase + 0;
    glowTextureA = indexBase + 1;
    glowTextureB = indexBase + 2;
    shadowDepthTexture = indexBase + 5;
    fluidTexture = indexBase + 6;
    blurProgram = indexBase + 0;
    circularBlurProgram = indexBase + 4;
    sphereProgram = indexBase + 12;
    twirlProgram = indexBase + 14;
    starProgram = indexBase + 52;
    pixelateProgram = indexBase + 16;
    pixelateFadeProgram = indexBase + 18;
    sphereMesh = 0;
    twirlMesh = 1;
    starMesh = indexBase + 11;

    createRenderTexture(context, glowTextureA, 128, 128);
    createRenderTexture(context, fluidTexture, 64, 64);
    createRenderTexture(context, glowTextureB, 128, 128);
    createRenderTexture(context, sceneImageTexture, 1024, 1024);

    for (const ImageFile& image : imageFiles) {
        if (!loadTexture(context, image.path, indexBase + image.index)) return false;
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
