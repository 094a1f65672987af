// What the program runtime costs a frame: the composition's slice sweeps (480 quads, a float
// parameter set before each, a post effect bound per sweep) against the same quads drawn with
// fixed function, and the stage switches of a frame on their own. Run under a display
// (xvfb-run) from the build directory.

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>

#include "toolkit/render_context.h"
#include "toolkit/shader_effects.h"
#include "toolkit/textures.h"
#include "support/shared_render_context.h"

namespace {

constexpr int pixelateSlot = 16;
constexpr int pictureTexture = 0;
constexpr int fluidTexture = 6;

bool openGl() {
    static const bool ready = [] {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window || !SDL_GL_CreateContext(window)) return false;
        RenderContext& rc = renderContext();
        for (const int index : {pictureTexture, fluidTexture}) createRenderTexture(rc, index, 64, 64);
        createPostEffect(rc, ZENTHAR_BUILD_DIR "/cgeffects/fragment_pixelate2", pixelateSlot);
        return true;
    }();
    return ready;
}

void sliceQuad(int j) {
    const float y0 = 0.0025f * j;
    const float y1 = 0.0025f * (j + 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, y0), glVertex2f(-1, 2 * y0 - 1);
    glTexCoord2f(1, y0), glVertex2f(1, 2 * y0 - 1);
    glTexCoord2f(1, y1), glVertex2f(1, 2 * y1 - 1);
    glTexCoord2f(0, y1), glVertex2f(-1, 2 * y1 - 1);
    glEnd();
}

// withProgram: the slices run through the pixelation; loud: every slice sets its own alpha3
// (music playing) rather than all the same (silence).
void slices(benchmark::State& state, bool withProgram, bool loud) {
    if (!openGl()) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    RenderContext& rc = renderContext();
    glViewport(0, 0, 800, 600);
    glEnable(GL_TEXTURE_2D);
    for (auto _ : state) {
        for (int sweep = 0; sweep < 2; ++sweep) {
            if (withProgram) bindPostEffect2(rc, pixelateSlot, pictureTexture, fluidTexture);
            for (int j = 81 + sweep; j <= 319 + sweep; j += 2) {
                const double alpha3 = loud ? 0.001 * j : 0.0;
                if (withProgram) setNamedFloat(rc, pixelateSlot, "alpha3", alpha3);
                sliceQuad(j);
            }
        }
        disableProfiles(rc);
        glFinish();
    }
}

void BM_SlicesFixedFunction(benchmark::State& state) { slices(state, false, false); }
void BM_SlicesThroughPixelationSilent(benchmark::State& state) { slices(state, true, false); }
void BM_SlicesThroughPixelationLoud(benchmark::State& state) { slices(state, true, true); }
BENCHMARK(BM_SlicesFixedFunction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlicesThroughPixelationSilent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlicesThroughPixelationLoud)->Unit(benchmark::kMillisecond);

// The runtime's own work without drawing: bind, enable, set, disable.
void BM_StageSwitchAndParameter(benchmark::State& state) {
    if (!openGl()) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    RenderContext& rc = renderContext();
    const double alpha3 = 0.5;
    for (auto _ : state) {
        bindPostEffect2(rc, pixelateSlot, pictureTexture, fluidTexture);
        setNamedFloat(rc, pixelateSlot, "alpha3", alpha3);
        disableProfiles(rc);
    }
    glFinish();
}
BENCHMARK(BM_StageSwitchAndParameter);

}  // namespace

BENCHMARK_MAIN();
