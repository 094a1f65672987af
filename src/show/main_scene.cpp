#include "show/main_scene.h"

#include "effects/dust_field.h"
#include "show/content_blocks.h"
#include "show/scene_timeline.h"
#include "toolkit/frame_inputs.h"
#include "toolkit/render_context.h"

MainScene* MainScene::currentScene = nullptr;
CameraView MainScene::flareCamera = {};

void MainScene::setPhase(double* value) { phase = *value; }

void MainScene::renderCallback(RenderContext& context) { currentScene->drawContent(context); }

void MainScene::beginFrame(double* step, RenderContext& context, FrameInputs& inputs) {
    for (int i = 0; i < 6; ++i) cueTimes[i] = timeline::cueTimes[i];
    timeline::advanceClocks({rawClock, phase, sceneTime, frameStep}, step);
    context.frameInputs = &inputs;
    currentScene = this;
    context.nearPlane = 0.01;
    context.farPlane = 50;
    context.fovOffset = timeline::fovOffsetAt(sceneTime);

    const CameraView camera = timeline::cameraAt(sceneTime, phase);
    context.cameraEye = camera.eye;
    context.cameraCentre = camera.centre;
    context.cameraUp = camera.up;
    const CameraView light = timeline::lightAt(phase);
    context.lightEye = light.eye;
    context.lightCentre = light.centre;
    context.lightUp = light.up;
}

void MainScene::stepFluid() {
    stirFluidCorners(fluid, phase);
    fluid.velocityStep(fluidViscosity, static_cast<float>(2 * frameStep));
}

// A rehearsal frame: everything that carries over to later frames moves exactly as in render
// (clocks, fluid, star sprites, dust angles); the pictures that feed back (the previous scene
// image, the glows) are not drawn, which is all a rehearsed frame can differ in.
void MainScene::advance(double* step, RenderContext& context, FrameInputs& inputs) {
    beginFrame(step, context, inputs);
    stepFluid();
    driftStars(*this);
    driftDustAngles(dust, frameStep, sceneTime);
    inputs.auxValue = sceneTime;
}
