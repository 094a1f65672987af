#pragma once
// The show's one scene: its clocks, the random tables of the star sprites and the dust field,
// and the fluid it stirs every frame; the resources it created at set-up are named in
// scene_slots.h. init builds everything (scene_setup.cpp), render composes a frame
// (scene_composition.cpp), drawContent draws the scene image through the two-pass render
// (content_frame.cpp).

#include "effects/dust_field.h"
#include "effects/fluid_grid.h"
#include "show/scene.h"
#include "show/scene_slots.h"
#include "toolkit/geometry.h"
#include "toolkit/render_passes.h"

constexpr int starCount = 1000;

class MainScene : public Scene {
public:
    bool init(RenderContext& context) override;
    // Starts decoding the images init and the film grain load, on threads of their own, so that
    // they are ready (or nearly) by the time they are loaded; needs no GL context.
    static void prefetchImages();
    void render(double frameStep, OffscreenTarget& target, RenderContext& context, FrameInputs& inputs) override;
    // The first half of render: everything a frame leaves for the frames after it (clocks,
    // fluid and its texture, the scene image, the glows), without the window frame composed
    // from them. Leaves the offscreen context current.
    void renderPicture(double frameStep, OffscreenTarget& target, RenderContext& context);
    // Everything render changes that outlives the frame (clocks, stars, dust angles, fluid),
    // without drawing; the frame driver uses it for the frames before a rehearsal target.
    void advance(double frameStep, RenderContext& context, FrameInputs& inputs) override;
    // The same, leaving the shared random generator alone (for a scene rehearsed on a thread of
    // its own): returns the generator state advance would leave.
    unsigned int advanceAside(double frameStep, RenderContext& context, FrameInputs& inputs);

    // The content of one frame, drawn by the content pass of render.
    void drawContent(RenderContext& context);

    static CameraView flareCamera;    // recorded by the sun block, reused by the closing flare

    double phase = -1.0;
    double sceneTime = -4.0;
    double rawClock = 0.0;
    double frameStep = 0.0;

    Vec3Record starPositions[starCount];
    Vec3Record starSpeeds[starCount];

    FluidGrid fluid;                  // 64 x 64 once init has run
    FluidFrameWorker fluidWorker;     // steps the fluid of a drawn frame while it is drawn
    // A second texture of the fluid's size: each frame uploads its fluid picture into the one the
    // frame before did not use, while that frame may still be rasterising from the other.
    unsigned int spareFluidTexture = 0;

    DustField dust;

private:
    // The start of every frame, shared by render and advance: clocks, projection, camera and
    // light.
    void beginFrame(double step, RenderContext& context);
    // Stirs the fluid at its corners and steps it by the frame's effective step.
    void stepFluid();
    float fluidStep() const { return static_cast<float>(2 * frameStep); }
    // The fluid picture of the frame, once the worker has made it, into the fluid texture.
    void uploadFluid(RenderContext& context);
};

// The projection and the camera and light views of the frame at the scene's time and phase,
// set in the render context before the content is drawn.
void setFrameViews(RenderContext& context, const MainScene& scene);

// The two-pass render of the content into the scene image, as render runs it with drawer:
// nothing drawn from the light, the camera pass from the context's camera through the
// program pair at programSlot, copied into sceneImageTexture.
TwoPassRender contentPass(const RenderContext& context, PassDrawer drawer,
                          int programSlot = slots::contentPassProgram);
