#pragma once
// The interface through which the frame driver holds the show's scene.

struct FrameInputs;
struct OffscreenTarget;
struct RenderContext;

class Scene {
public:
    virtual void setPhase(double* value) = 0;
    // frameStep points to the frame driver's private copy of the step; the scene may rescale it.
    virtual void render(double* frameStep, OffscreenTarget& target, RenderContext& context,
                        FrameInputs& inputs) = 0;
    virtual void hook1() = 0;
    // False when an asset the show cannot go without could not be loaded (already reported).
    virtual bool init(RenderContext& context) = 0;
    virtual void hook2() = 0;
    // Rehearsal: advances the clocks and all per-frame state exactly as render would, without
    // drawing, so that a late frame of the show can be reached quickly.
    virtual void advance(double* frameStep, RenderContext& context, FrameInputs& inputs) = 0;

protected:
    ~Scene() = default;   // scenes live until the process ends
};
