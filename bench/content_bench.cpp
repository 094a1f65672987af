// What the heaviest content blocks cost a frame on the driver, each drawn alone at a scene time
// inside its window, against a reference measured in the same run: 2610 plain quads in one
// glBegin / glEnd (the sparks' quads without their matrix work). Run under a display (xvfb-run).

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include "platform/display/matrix_stack.h"
#include "show/content_blocks.h"
#include "show/main_scene.h"
#include "show/scene_timeline.h"
#include "toolkit/render_context.h"
#include "support/shared_render_context.h"

namespace {

// Width and height of both the window and the viewport, so the aspect ratio of 1 in sceneAt keeps
// the picture undistorted.
constexpr int pictureSize = 512;

bool openGl() {
    // Runs once, on the first call; a failure is remembered as well, so later benchmarks skip
    // without trying again.
    static const bool ready = [] {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_Window* window = SDL_CreateWindow("bench", 0, 0, pictureSize, pictureSize,
                                              SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        return window && SDL_GL_CreateContext(window);
    }();
    return ready;
}

// A scene with its clocks at s and the camera of that time; no assets (textures bind as none).
MainScene& sceneAt(double s) {
    static MainScene* scene = new MainScene;
    scene->sceneTime = s;
    // At s = 130 this is 0.25 * 134 - 1 = 32.5; cameraAt takes it below, so it must be set first.
    scene->phase = 0.25 * (s + 4) - 1;
    RenderContext& context = renderContext();
    const CameraView camera = timeline::cameraAt(s, scene->phase);
    context.cameraEye = camera.eye;
    context.cameraCentre = camera.centre;
    context.cameraUp = camera.up;
    glViewport(0, 0, pictureSize, pictureSize);
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::loadIdentity();
    gfx::perspective(75 + timeline::fovOffsetAt(s), 1, 0.01, 50);
    // Leaves model-view selected, since startFrame loads its matrix without choosing a mode and
    // would otherwise overwrite the projection.
    gfx::matrixMode(gfx::MatrixMode::modelView);
    return *scene;
}

void startFrame() {
    RenderContext& context = renderContext();
    // Rebuilt from the camera sceneAt stored, so transforms a block leaves on this matrix do not
    // build up over the iterations.
    gfx::loadIdentity();
    gfx::lookAt(context.cameraEye.x, context.cameraEye.y, context.cameraEye.z, context.cameraCentre.x,
                context.cameraCentre.y, context.cameraCentre.z, context.cameraUp.x, context.cameraUp.y,
                context.cameraUp.z);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
}

void runBlock(benchmark::State& state, double s, void (*block)(RenderContext&, const MainScene&), bool lightBlock) {
    if (!openGl()) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    // Outside the timed loop: the iterations all draw the same moment, and setting the scene up
    // adds nothing to the result.
    MainScene& scene = sceneAt(s);
    for (auto _ : state) {
        startFrame();
        if (lightBlock) beginLightBlocks(renderContext());
        block(renderContext(), scene);
        // GL may merely queue the calls; waiting here charges the drawing to the iteration that
        // issued it.
        glFinish();
    }
}

void referenceQuads(benchmark::State& state) {
    if (!openGl()) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    // The same scene time as sparks, so both are seen through the same camera.
    sceneAt(130);
    for (auto _ : state) {
        startFrame();
        glBegin(GL_QUADS);
        for (int k = 0; k < 2610; ++k) {
            // Rows of 51 quads, 0.15 apart and 0.06 wide, so they do not overlap. The last, k =
            // 2609, is column 8 of row 51: x = -2.8, z = 3.65.
            const double x = (k % 51) * 0.15 - 4, z = (k / 51) * 0.15 - 4;
            glVertex3d(x - 0.03, 0, z - 0.03);
            glVertex3d(x + 0.03, 0, z - 0.03);
            glVertex3d(x + 0.03, 0, z + 0.03);
            glVertex3d(x - 0.03, 0, z + 0.03);
        }
        glEnd();
        glFinish();
    }
}

void sparks(benchmark::State& state) { runBlock(state, 130, drawSparks, true); }
void tangle(benchmark::State& state) { runBlock(state, 30, drawTangle, false); }
void strands(benchmark::State& state) { runBlock(state, 130, drawStrands, false); }
void sun(benchmark::State& state) { runBlock(state, 160, drawSun, true); }
void vines(benchmark::State& state) { runBlock(state, 190, drawVines, false); }
// The late lights look through the camera the sun records.
void lateLights(benchmark::State& state) {
    // One untimed sun pass at the same scene time comes before the measured loop. Without a
    // context it is left out, and runBlock reports the skip.
    if (openGl()) {
        MainScene& scene = sceneAt(200);
        startFrame();
        beginLightBlocks(renderContext());
        drawSun(renderContext(), scene);
    }
    runBlock(state, 200, drawLateLights, false);
}

}  // namespace

BENCHMARK(referenceQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(sparks)->Unit(benchmark::kMillisecond);
BENCHMARK(tangle)->Unit(benchmark::kMillisecond);
BENCHMARK(strands)->Unit(benchmark::kMillisecond);
BENCHMARK(sun)->Unit(benchmark::kMillisecond);
BENCHMARK(vines)->Unit(benchmark::kMillisecond);
BENCHMARK(lateLights)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
