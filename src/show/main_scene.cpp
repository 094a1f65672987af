#include "show/main_scene.h"

#include "effects/dust_field.h"
#include "show/content_blocks.h"
#include "show/scene_timeline.h"
#include "toolkit/frame_inputs.h"
#include "toolkit/random.h"
#include "toolkit/render_context.h"

CameraView MainScene::flareCamera = {};

void setFrameViews(RenderContext& context, const MainScene& scene) {
    context.nearPlane = 0.01;
    context.farPlane = 50;
    context.fovOffset = timeline::fovOffsetAt(scene.sceneTime);

    const CameraView camera = timeline::cameraAt(scene.sceneTime, scene.phase);
    context.cameraEye = camera.eye;
    context.cameraCentre = camera.centre;
    context.cameraUp = camera.up;
    const CameraView light = timeline::lightAt(scene.phase);
    context.lightEye = light.eye;
    context.lightCentre = light.centre;
    context.lightUp = light.up;
}

TwoPassRender contentPass(const RenderContext& context, PassDrawer drawer, int programSlot) {
    const CameraView camera = cameraView(context);
    return {.depthDrawer = {},
            .sceneDrawer = drawer,
            .depthTexture = 0,   // bound by the depth pass but, with nothing drawn there, never written
            .depthSize = 32,
            .programSlot = programSlot,
            .camera = camera,
            .light = camera,
            .toOffscreen = true,
            .outputSize = 800,
            .outputTexture = slots::sceneImageTexture};
}

void MainScene::beginFrame(double step, RenderContext& context) {
    timeline::advanceClocks({rawClock, phase, sceneTime, frameStep}, step);
    setFrameViews(context, *this);
}

void MainScene::stepFluid() {
    stirFluidCorners(fluid, phase);
    fluid.velocityStep(fluidViscosity, fluidStep());
}

// A rehearsal frame: everything that carries over to later frames moves exactly as in render
// (clocks, fluid, star sprites, dust angles); the pictures that feed back (the previous scene
// image, the glows) are not drawn, which is all a rehearsed frame can differ in.
void MainScene::advance(double step, RenderContext& context, FrameInputs& inputs) {
    seedRandom(advanceAside(step, context, inputs));
}

unsigned int MainScene::advanceAside(double step, RenderContext& context, FrameInputs& inputs) {
    beginFrame(step, context);
    stepFluid();
    driftStars(*this);
    const unsigned int randomAfter = driftDustAnglesAside(dust, frameStep, sceneTime);
    inputs.auxValue = sceneTime;
    return randomAfter;
}
