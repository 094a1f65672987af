// What the mesh scenes cost a frame on the driver, with the real meshes and programs, each block
// drawn alone at a scene time inside its window, against a reference measured in the same run:
// one pass of the twirl mesh (the first appearance). Run under a display (xvfb-run).

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "platform/display/matrix_stack.h"
#include "show/content_blocks.h"
#include "show/main_scene.h"
#include "show/scene_timeline.h"
#include "toolkit/render_context.h"
#include "toolkit/render_passes.h"
#include "toolkit/shader_effects.h"
#include "support/shared_render_context.h"

namespace {

constexpr int pictureSize = 800;

// The scene set up with the build's assets, on a hidden window's context.
MainScene* loadedScene() {
    static MainScene* scene = [] {
        MainScene* none = nullptr;
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return none;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_Window* window = SDL_CreateWindow("bench", 0, 0, pictureSize, pictureSize,
                                              SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        // The asset folders are found beside the program, as the show finds them.
        if (!window || !SDL_GL_CreateContext(window) || chdir(ZENTHAR_BUILD_DIR) != 0) return none;
        auto* made = new MainScene;
        made->init(renderContext());
        return made;
    }();
    return scene;
}

// Clocks, camera, light and projection of scene time s, and the start of a camera pass.
void startFrame(MainScene& scene, double s) {
    RenderContext& context = renderContext();
    scene.sceneTime = s;
    scene.phase = 0.25 * (s + 4) - 1;
    const CameraView camera = timeline::cameraAt(s, scene.phase);
    context.cameraEye = camera.eye;
    context.cameraCentre = camera.centre;
    context.cameraUp = camera.up;
    const CameraView light = timeline::lightAt(scene.phase);
    context.lightEye = light.eye;
    context.lightCentre = light.centre;
    context.lightUp = light.up;
    glViewport(0, 0, pictureSize, pictureSize);
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::loadIdentity();
    gfx::perspective(75 + timeline::fovOffsetAt(s), 1, context.nearPlane, context.farPlane);
    gfx::matrixMode(gfx::MatrixMode::modelView);
    gfx::loadIdentity();
    gfx::lookAt(camera.eye.x, camera.eye.y, camera.eye.z, camera.centre.x, camera.centre.y, camera.centre.z,
                camera.up.x, camera.up.y, camera.up.z);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setMeshPlacementDefaults(context, scene);
}

template <typename Draw>
void runFrames(benchmark::State& state, double s, Draw draw) {
    MainScene* scene = loadedScene();
    if (!scene) {
        state.SkipWithError("no GL context or assets (run under xvfb-run after a build)");
        return;
    }
    for (auto _ : state) {
        startFrame(*scene, s);
        draw(renderContext(), *scene);
        glFinish();
    }
}

void twirlPass(benchmark::State& state) { runFrames(state, 95, drawTwirlFirst); }

void twirlWithSpikes(benchmark::State& state) {
    runFrames(state, 105, [](RenderContext& c, MainScene& s) {
        drawTwirlFirst(c, s);
        drawTwirlSpikes(c, s);
    });
}

void sphereShells(benchmark::State& state) { runFrames(state, 50, drawSphereShells); }

// The stars look through the camera the sun block records.
void starFlight(benchmark::State& state) {
    MainScene::flareCamera = {makeVec3(-1, 0, 10), makeVec3(-1, 0, 0), makeVec3(0, 1, 0)};
    runFrames(state, 150, drawStarFlight);
}

// The passes that draw no triangles, for the state they leave.
void emptyTwirlPass(benchmark::State& state) { runFrames(state, 170, drawTwirlThird); }

}  // namespace

BENCHMARK(twirlPass)->Unit(benchmark::kMillisecond);
BENCHMARK(twirlWithSpikes)->Unit(benchmark::kMillisecond);
BENCHMARK(sphereShells)->Unit(benchmark::kMillisecond);
BENCHMARK(starFlight)->Unit(benchmark::kMillisecond);
BENCHMARK(emptyTwirlPass)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
