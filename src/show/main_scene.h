#pragma once
// The show's one scene: its clocks, the index numbers of every resource it created at set-up,
// the random tables of the star sprites and the dust field, and the fluid it stirs every frame.
// init builds everything (scene_setup.cpp), render composes a frame (scene_composition.cpp),
// drawContent draws the scene image through the two-pass render (content_frame.cpp).

#include "effects/dust_field.h"
#include "effects/fluid_grid.h"
#include "show/scene.h"
#include "toolkit/geometry.h"
#include "toolkit/render_passes.h"

constexpr int starCount = 1000;

class MainScene : public Scene {
public:
    void setPhase(double* value) override;
    void render(double* frameStep, OffscreenTarget& target, RenderContext& context,
                FrameInputs& inputs) override;
    void hook1() override {}
    bool init(RenderContext& context) override;
    void hook2() override {}
    // Everything render changes that outlives the frame (clocks, stars, dust angles, fluid),
    // without drawing; the frame driver uses it for the frames before a rehearsal target.
    void advance(double* frameStep, RenderContext& context, FrameInputs& inputs) override;

    // The content of one frame; reached only through renderCallback while a pass runs.
    void drawContent(RenderContext& context);
    // Hands the pass's render context to currentScene's drawContent.
    static void renderCallback(RenderContext& context);

    static MainScene* currentScene;   // set by render before any pass runs
    static CameraView flareCamera;    // recorded by the sun block, reused by the closing flare

    double phase = -1.0;
    double sceneTime = -4.0;
    double rawClock = 0.0;
    double frameStep = 0.0;
    double cueTimes[6] = {};

    int indexBase = 0;
    int sceneImageTexture = 0;
    int glowTextureA = 0;
    int glowTextureB = 0;
    int shadowDepthTexture = 0;
    int fluidTexture = 0;
    int blurProgram = 0;
    int circularBlurProgram = 0;
    int pixelateProgram = 0;
    int pixelateFadeProgram = 0;
    int sphereProgram = 0;
    int twirlProgram = 0;
    int starProgram = 0;
    int sphereMesh = 0;
    int twirlMesh = 0;
    int starMesh = 0;

    Vec3Record starPositions[starCount];
    Vec3Record starSpeeds[starCount];

    FluidGrid fluid;                  // 64 x 64 once init has run

    DustField dust;

private:
    // The start of every frame, shared by render and advance: cues, clocks, camera, light,
    // and the frame's bookkeeping in the render context.
    void beginFrame(double* frameStep, RenderContext& context, FrameInputs& inputs);
    // Stirs the fluid at its corners and steps it by the frame's effective step.
    void stepFluid();
};
