#pragma once
// The interface through which the frame driver holds the show's scene.

struct FrameInputs;
struct OffscreenTarget;
struct RenderContext;

class Scene {
public:
    // False when an asset the show cannot go without could not be loaded (already reported).
    virtual bool init(RenderContext& context) = 0;
    // One frame, frameStep seconds after the last; the scene time-warps its own copy of it.
    virtual void render(double frameStep, OffscreenTarget& target, RenderContext& context, FrameInputs& inputs) = 0;
    // Rehearsal: advances the clocks and all per-frame state exactly as render would, without
    // drawing, so that a late frame of the show can be reached quickly.
    virtual void advance(double frameStep, RenderContext& context, FrameInputs& inputs) = 0;

protected:
    ~Scene() = default;   // scenes live until the process ends
};
