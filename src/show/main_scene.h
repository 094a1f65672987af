#pragma once
// The show's one scene.

#include "show/scene.h"

class MainScene : public Scene {
public:
    void setPhase(double* value) override;
    void render(double* frameStep, OffscreenTarget& target, RenderContext& context,
                FrameInputs& inputs) override;
    void hook1() override {}
    void init(RenderContext& context) override;
    void hook2() override {}
    void advance(double* frameStep, RenderContext& context, FrameInputs& inputs) override;

    double phase = -1.0;
    double sceneTime = -4.0;
};
