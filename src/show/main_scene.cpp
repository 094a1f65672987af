#include "show/main_scene.h"

#include <GL/gl.h>

#include "runtime/frame_inputs.h"
#include "runtime/render_context.h"

void MainScene::setPhase(double* value) { phase = *value; }

void MainScene::init(RenderContext&) {
    phase = -1.0;
    sceneTime = -4.0;
}

void MainScene::render(double* frameStep, OffscreenTarget&, RenderContext& context, FrameInputs& inputs) {
    context.frameInputs = &inputs;
    sceneTime += *frameStep * 1.13;
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    inputs.auxValue = sceneTime;
}

void MainScene::advance(double* frameStep, RenderContext& context, FrameInputs& inputs) {
    context.frameInputs = &inputs;
    sceneTime += *frameStep * 1.13;
    inputs.auxValue = sceneTime;
}
