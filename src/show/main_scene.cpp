#include "show/main_scene.h"

#include "runtime/frame_inputs.h"
#include "runtime/render_context.h"
#include "show/scene_timeline.h"

MainScene* MainScene::currentScene = nullptr;
CameraView MainScene::flareCamera = {};

void MainScene::setPhase(double* value) { phase = *value; }

void MainScene::renderCallback(RenderContext& context) { currentScene->drawContent(context); }

void MainScene::init(RenderContext&) {
    phase = timeline::startPhase;
    sceneTime = timeline::startSceneTime;
    rawClock = 0.0;
}

void MainScene::advanceFrame(double* step, RenderContext& context, FrameInputs& inputs) {
    for (int i = 0; i < 6; ++i) cueTimes[i] = timeline::cueTimes[i];
    timeline::advanceClocks({rawClock, phase, sceneTime, frameStep}, step);
    context.frameInputs = &inputs;
    currentScene = this;
}

void MainScene::render(double* step, OffscreenTarget&, RenderContext& context, FrameInputs& inputs) {
    advanceFrame(step, context, inputs);
    inputs.auxValue = sceneTime;
}

void MainScene::advance(double* step, RenderContext& context, FrameInputs& inputs) {
    advanceFrame(step, context, inputs);
    inputs.auxValue = sceneTime;
}

void MainScene::drawContent(RenderContext&) {}
