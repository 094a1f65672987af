/*
 * Copies the state a scene carries between frames into a SceneSnapshot and back, and separately
 * blackens the pictures that feed back. Taking and restoring wrap copySceneState and
 * copySceneInto, adding the random generator and the flare camera, which do not belong to one
 * scene object. The two copies mirror each other field by field, so state added to one must be
 * added to the other.
 */
#include "show/scene_snapshot.h"

#include <GL/gl.h>

#include <algorithm>

#include "platform/display/pipeline_state.h"
#include "show/scene_slots.h"
#include "toolkit/frame_pipeline.h"
#include "toolkit/random.h"
#include "toolkit/render_context.h"
#include "toolkit/textures.h"

namespace {

// Resizing to a size the vector already holds allocates nothing, so a prepared snapshot is
// refilled in its existing storage.
void copyInto(const std::vector<float>& from, std::vector<float>& to) {
    to.resize(from.size());
    std::copy(from.begin(), from.end(), to.begin());
}

}  // namespace

void prepareSnapshot(SceneSnapshot& snapshot, const MainScene& scene) {
    snapshot.starPositions.resize(starCount);
    snapshot.starSpeeds.resize(starCount);
    snapshot.velocityX.resize(scene.fluid.velocityX.size());
    snapshot.velocityY.resize(scene.fluid.velocityY.size());
    snapshot.sourceX.resize(scene.fluid.sourceX.size());
    snapshot.sourceY.resize(scene.fluid.sourceY.size());
}

void takeSnapshot(const MainScene& scene, SceneSnapshot& snapshot) {
    copySceneState(scene, snapshot);
    snapshot.randomState = randomState();
    snapshot.flareCamera = MainScene::flareCamera;
}

void copySceneState(const MainScene& scene, SceneSnapshot& snapshot) {
    snapshot.phase = scene.phase;
    snapshot.sceneTime = scene.sceneTime;
    snapshot.rawClock = scene.rawClock;
    snapshot.frameStep = scene.frameStep;
    snapshot.starPositions.assign(scene.starPositions, scene.starPositions + starCount);
    snapshot.starSpeeds.assign(scene.starSpeeds, scene.starSpeeds + starCount);
    copyInto(scene.fluid.velocityX, snapshot.velocityX);
    copyInto(scene.fluid.velocityY, snapshot.velocityY);
    copyInto(scene.fluid.sourceX, snapshot.sourceX);
    copyInto(scene.fluid.sourceY, snapshot.sourceY);
    snapshot.dust = scene.dust;
}

void restoreSnapshot(const SceneSnapshot& snapshot, MainScene& scene) {
    copySceneInto(snapshot, scene);
    seedRandom(snapshot.randomState);
    MainScene::flareCamera = snapshot.flareCamera;
}

void copySceneInto(const SceneSnapshot& snapshot, MainScene& scene) {
    scene.phase = snapshot.phase;
    scene.sceneTime = snapshot.sceneTime;
    scene.rawClock = snapshot.rawClock;
    scene.frameStep = snapshot.frameStep;
    // The snapshot's own length decides how many stars are written, so it must not exceed
    // starCount. A snapshot never filled would leave the stars alone but shrink the fluid's
    // vectors to zero.
    std::copy(snapshot.starPositions.begin(), snapshot.starPositions.end(), scene.starPositions);
    std::copy(snapshot.starSpeeds.begin(), snapshot.starSpeeds.end(), scene.starSpeeds);
    copyInto(snapshot.velocityX, scene.fluid.velocityX);
    copyInto(snapshot.velocityY, scene.fluid.velocityY);
    copyInto(snapshot.sourceX, scene.fluid.sourceX);
    copyInto(snapshot.sourceY, scene.fluid.sourceY);
    scene.dust = snapshot.dust;
}

void blackOutFeedback(RenderContext& context) {
    // The frame in flight may still sample them.
    pipeline::awaitWindowFrame();
    // These sizes repeat the ones MainScene::init creates the textures with; change both together.
    blackOutRenderTexture(context, slots::sceneImageTexture, context.pictureTextureSize, context.pictureTextureSize);
    blackOutRenderTexture(context, slots::glowTextureA, 128, 128);
    blackOutRenderTexture(context, slots::glowTextureB, 128, 128);
    // And the frame the window's target draws into, which the composition copies from: all
    // of it, in the default state, with the clear colour it had kept.
    const gfx::PipelineState before = gfx::currentState();
    // The clear colour is saved by hand beside the pipeline state and put back after the clear.
    GLfloat clearColour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    // glClear obeys the scissor box and the write masks, so the default state has to be in place
    // before it.
    gfx::applyState({});
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    gfx::applyState(before);
}
