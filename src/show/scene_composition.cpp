// One frame of the show: the clocks advance, the content is drawn offscreen into the scene
// image, blurred twice into two glow textures, and the window frame is composed from
// spectrum-driven slices of the scene image, the glows, the fluid, film grain, the closing
// wipe and flare, the letterbox bars and the dip.

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "platform/display/draw.h"
#include "platform/display/pipeline_state.h"
#include "platform/display/matrix_stack.h"
#include "show/content_blocks.h"
#include "show/film_grain.h"
#include "show/main_scene.h"
#include "show/scene_slots.h"
#include "show/scene_timeline.h"
#include "toolkit/frame_inputs.h"
#include "toolkit/frame_pipeline.h"
#include "toolkit/frame_profile.h"
#include "toolkit/geometry.h"
#include "toolkit/offscreen_target.h"
#include "toolkit/random.h"
#include "toolkit/render_context.h"
#include "toolkit/render_passes.h"
#include "toolkit/shader_effects.h"
#include "toolkit/textures.h"

namespace {

using namespace slots;
using timeline::clamp;

// The slices: 240 rows of the picture, in two interleaved sweeps.
constexpr int firstSliceRow = 81;
constexpr int lastSliceRow = 320;
// The 800 x 600 part of the 1024 x 1024 scene image, whatever the resolution mode.
constexpr double pictureU = 0.78125;
constexpr double pictureV = 0.5859375;

// Texture coordinates of the scene image grow by this when the picture is drawn at another
// scale, so that they cover the same part of the picture: 1 at 800 x 600.
double pictureGrowth(const RenderContext& context) {
    return scaledPixels(context, 800) * 1024.0 / (800.0 * context.pictureTextureSize);
}
// The letterbox bars: seen from barEyeHeight above them, each barHalfHeight deep on screen
// (world x) and far wider than the view, their centres barRest from the middle once withdrawn
// and barTravel closer while they close (barClosing: 1 at S = -4, 0 from S = 1 on).
constexpr double barEyeHeight = 1.4;
constexpr double barHalfHeight = 1.0;
constexpr double barRest = 1.625;
constexpr double barTravel = 0.9;
double barClosing(double sceneTime) {
    const double w2 = clamp(0.2 * (sceneTime + 4), 0, 1);
    return (1 - w2) * (1 - w2);
}

// The composition's scissor: the letterbox band of the resolution mode, less the rows that the
// bars, drawn last as opaque black over the whole width, are sure to cover (with a row to spare
// at each edge): nothing drawn there before them is seen, and the frame's clear leaves those
// rows black as the bars would. Reads the window context's projection and viewport.
void setLetterboxScissor(const RenderContext& context, double sceneTime) {
    const auto scaled = [&](int pixels) { return scaledPixels(context, pixels); };
    int band[4] = {0, scaled(100), scaled(800), scaled(393)};
    if (context.resolutionMode == 1) band[1] = 80, band[2] = 640, band[3] = 314;
    if (context.resolutionMode == 3) band[1] = 40, band[2] = 320, band[3] = 157;

    const double* const projection = gfx::topMatrix(gfx::MatrixMode::projection).m;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const auto windowRow = [&](double eyeHeight) {
        return viewport[1] + 0.5 * viewport[3] * (1 + projection[5] * eyeHeight / barEyeHeight);
    };
    const double centre = barRest - barTravel * barClosing(sceneTime);
    int first = band[1], end = band[1] + band[3];
    if (windowRow(-centre - barHalfHeight) < viewport[1] - 1)
        first = std::max(first, int(std::floor(windowRow(barHalfHeight - centre))) - 1);
    if (windowRow(centre + barHalfHeight) > viewport[1] + viewport[3] + 1)
        end = std::min(end, int(std::ceil(windowRow(centre - barHalfHeight))) + 1);
    glScissor(band[0], first, band[2], std::max(0, end - first));
}

// The window frame's states. The clear, unscissored; the slices of the scene image, through the
// letterbox scissor with back faces culled; then the glows added over them.
constexpr gfx::PipelineState frameClearState{};
constexpr gfx::PipelineState slicesState{.blendSource = GL_ONE, .blendDestination = GL_ONE, .depthWrite = true,
                                         .cullBackFaces = true, .texturing = true, .scissor = true};
constexpr gfx::PipelineState glowLayersState{.blend = true, .blendSource = GL_ONE, .blendDestination = GL_ONE,
                                             .depthWrite = true, .cullBackFaces = true, .texturing = true,
                                             .scissor = true};
// The closing wipe multiplied into the frame, the closing flare added, the bars opaque and the
// dip multiplied: untextured but the flare, both faces, still within the letterbox scissor.
constexpr gfx::PipelineState wipeState{.blend = true, .blendSource = GL_ZERO, .blendDestination = GL_SRC_COLOR,
                                       .depthWrite = true, .scissor = true};
constexpr gfx::PipelineState flareState{.blend = true, .blendSource = GL_ONE, .blendDestination = GL_ONE,
                                        .depthWrite = true, .texturing = true, .scissor = true};
constexpr gfx::PipelineState barsState{.blendSource = GL_ONE, .blendDestination = GL_ONE, .depthWrite = true,
                                       .scissor = true};
constexpr gfx::PipelineState dipState = wipeState;

// The composite view: looking along -x at the plane x = 0, where every composite quad lies.
void lookAtCompositePlane() { gfx::lookAt(1.675, 0.03833, 0, 0, 0.03833, 0, 0, 1, 0); }

// Two passes of a [1 3 1] smoothing, each reusing the value just updated on its left.
void smoothSpectrum(float* s) {
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 1; k < spectrumBands - 1; ++k) s[k] = (s[k - 1] + 3 * s[k] + s[k + 1]) * 5 / 36;
}

// A spectrum value raised to a power; 0 (a silent band) stays 0.
double band(const float* s, int k, double power) { return std::pow(static_cast<double>(s[k]), power); }

// One quad in the plane x = 0; each corner is (texture u, v; position y, z).
struct SliceCorner {
    double u, v, y, z;
};
// Drawn as two triangles split along the diagonal from the second corner to the fourth, as
// a driver splits a quad it draws in one piece. The quads are trapezoids (and sheared) showing
// a rectangle of texture, so the diagonal shows in the picture; and a driver may split a quad
// that reaches the end of its vertex buffer along the other one, which made a frame depend on
// how many vertices were drawn before it (a capture after rehearsal frames drew a slice
// differently).
void drawSliceQuad(const SliceCorner (&corners)[4], double growth) {
    static constexpr int triangleCorners[6] = {0, 1, 3, 1, 2, 3};
    gfx::begin(gfx::Primitive::triangles);
    for (const int k : triangleCorners) {
        const SliceCorner& c = corners[k];
        gfx::setTexCoord(growth * c.u, growth * c.v);
        gfx::vertex(0, c.y, c.z);
    }
    gfx::end();
}

void drawImageSlices(RenderContext& context, const MainScene& scene, const float* s, double p) {
    const double sliceReveal = timeline::sliceReveal(scene.sceneTime);
    const double growth = pictureGrowth(context);
    setNamedFloat(context, pixelateProgram, "pictureGrowth", growth);
    setNamedFloat(context, pixelateFadeProgram, "pictureGrowth", growth);
    for (int sweep = 0; sweep < 2; ++sweep) {
        if (p >= 0.001) bindPostEffect2(context, pixelateFadeProgram, sceneImageTexture, fluidTexture);
        else if (sweep == 1) disableProfiles(context);
        for (int j = firstSliceRow + sweep; j <= lastSliceRow; j += 2) {
            // Rows beyond the revealed part are drawn fixed-function.
            if (scene.sceneTime > 8 && j > 320 * sliceReveal) disableProfiles(context);
            const double y0 = 0.0025 * j;
            const double y1 = 0.0025 * (j + 1);
            double a = 195450 * band(s, j, 3.2);
            const double h0 = 595450 * band(s, j + 170, 2.9);
            const double h1 = 595450 * band(s, j + 171, 2.9);
            gfx::setColour(98 * a + 0.23, 0.23, 0.23);
            if (p < 0.001) {
                const double strength = 0.5 * a;
                setNamedFloat(context, pixelateProgram, "alpha3", strength);
            } else {
                const double strength = 0.08 * std::max(p - 1, 0.0);
                setNamedFloat(context, pixelateFadeProgram, "alpha3", strength);
            }
            if ((j / 40) % 2 == 1) a = -a;   // alternately left and right in groups of 40
            drawSliceQuad({{a, pictureV * y0, 2.6 * y0 - 1.3, h0 - 1.3},
                           {a + pictureU, pictureV * y0, 2.6 * y0 - 1.3, 1.3 - h0},
                           {a + pictureU, pictureV * y1, 2.6 * y1 - 1.3, 1.3 - h1},
                           {a, pictureV * y1, 2.6 * y1 - 1.3, h1 - 1.3}},
                          growth);
        }
    }
}

// The flash pulse around S = 113.1 (q) added to the strength of the low bass (g).
struct GlowFlash {
    double g;
    double q;
};
GlowFlash glowFlashAt(double sceneTime, const float* s) {
    GlowFlash flash{clamp(45 * band(s, 7, 1.9), 0, 1), 0};
    const double x = 1.6 * (sceneTime - 113.1);
    if (x >= 0 && x <= 0.01) flash.q = x;
    if (x > 0.01) {
        flash.q = 2 / (x * x + 1);
        flash.g += flash.q;
    }
    if (sceneTime > 88 && sceneTime < 106) flash.g *= 0.2;
    return flash;
}

void drawGlowFlash(RenderContext& context, const MainScene& scene, const float* s) {
    gfx::setBlendFunction(GL_ONE, GL_ONE);
    gfx::setDepthTest(false);
    gfx::setBlend(true);
    const GlowFlash flash = glowFlashAt(scene.sceneTime, s);
    const double g = flash.g;
    if (g <= 0.05) return;
    for (int sweep = 0; sweep < 2; ++sweep) {
        disableProfiles(context);
        for (int j = firstSliceRow + sweep; j <= lastSliceRow; j += 2) {
            const double y0 = 0.0025 * j;
            const double y1 = 0.0025 * (j + 1);
            double b = 265812 * band(s, j, 3.2);
            const double h0 = 809812 * band(s, j + 170, 2.9);
            const double h1 = 809812 * band(s, j + 171, 2.9);
            const double low = s[(j - 80) / 50];
            const double c = clamp(3 * low * low + 0.5, 0, 1);
            gfx::setColour(0.67 * g, 0.4 * flash.q + 0.2 * g, 0.1 * c);
            if ((j / 40) % 2 == 1) b = -b;
            // The lower-left corner is shifted by 0.8 g against the upper-left: the flash shears.
            drawSliceQuad({{b - 0.8 * g, pictureV * y0, 2.6 * y0 - 1.3, h0 - 1.3},
                           {b + pictureU * c, pictureV * y0, 2.6 * y0 - 1.3, 1.3 - h0},
                           {b + pictureU * c, pictureV * y1, 2.6 * y1 - 1.3, 1.3 - h1},
                           {b, pictureV * y1, 2.6 * y1 - 1.3, h1 - 1.3}},
                          pictureGrowth(context));
        }
    }
}

void drawGlowLayers(RenderContext& context, const MainScene& scene, double p) {
    const double s = scene.sceneTime;
    const double x2 = s - 113.1;
    const double pulse = x2 > 0.01 ? 1 / (x2 * x2 + 1) : 0;

    gfx::pushMatrix();
    bindTexture(context, glowTextureB);
    const double m = 1 + pulse;
    gfx::setColour(1.05 * m, 1.05 * m, 1.05 * m);
    gfx::translate(0.25f, 0, 0);
    drawBillboard(0, 1.3, 1.3);
    gfx::popMatrix();

    gfx::pushMatrix();
    bindTexture(context, glowTextureA);
    const double n = 1 + 5 * pulse;
    const double level = 0.22 * (n + p);
    gfx::setColour(level, level, level);
    drawBillboard(0, 1.3, 1.3);
    gfx::popMatrix();

    gfx::pushMatrix();
    gfx::setBlendFunction(GL_DST_COLOR, GL_ONE);
    bindTexture(context, fluidTexture);
    const double fade = 0.77 * (1 - clamp(0.15 * (s - 173), 0, 1));
    gfx::setColour(fade, fade, fade);
    // Faded out, the layer adds the frame times zero to the frame: nothing to draw.
    if (fade > 0) drawBillboard(0, 1.5, 1.5);
    gfx::popMatrix();
}

void drawClosingWipe(double sceneTime) {
    gfx::applyState(wipeState);
    gfx::pushMatrix();
    gfx::loadIdentity();
    lookAtCompositePlane();
    const double t = clamp(0.2 * (sceneTime - 230), 0, 24);
    gfx::translate(0, 0.0333, 6 * (1 - 1 / (t + 0.3)) - 2.6);
    // A white-to-black gradient followed by black, multiplied into the frame.
    gfx::begin(gfx::Primitive::quads);
    gfx::setColour(1, 1, 1);
    gfx::vertex(0, 1.5, 1.9);
    gfx::vertex(0, -1.5, 1.9);
    gfx::setColour(0, 0, 0);
    gfx::vertex(0, -1.5, 0.2);
    gfx::vertex(0, 1.5, 0.2);
    gfx::vertex(0, -1.5, 0.2);
    gfx::vertex(0, 1.5, 0.2);
    gfx::vertex(0, 1.5, -3);
    gfx::vertex(0, -1.5, -3);
    gfx::end();
    gfx::popMatrix();
}

void drawClosingFlare(RenderContext& context, const MainScene& scene) {
    const double s = scene.sceneTime;
    const double e1 = clamp(0.12 * (s - 217), 0, 1);
    const double e2 = clamp(0.12 * (s - 233), 0, 1);
    const double t3 = clamp(0.03 * (s - 215), 0, 100);
    const CameraView& flare = MainScene::flareCamera;
    gfx::pushMatrix();
    gfx::loadIdentity();
    gfx::lookAt(flare.eye.x, flare.eye.y, flare.eye.z, flare.centre.x, flare.centre.y, flare.centre.z,
                flare.up.x, flare.up.y, flare.up.z);
    if (e1 - e2 > 0.0001) {
        gfx::applyState(flareState);
        bindTexture(context, roundTexture);
        gfx::pushMatrix();
        gfx::translate(6 * (t3 - 0.3) + flare.eye.x - 0.5, flare.eye.y, flare.eye.z + 4);
        gfx::translate(0, -0.45, 0);
        const double e = e1 - e2;
        gfx::setColour(0.36 * e, 0.23 * e, 0.13 * e);
        gfx::pushMatrix();
        gfx::scale(1.2, 1.2, 1);
        gfx::scale(3.1, 3.1, 3.1);
        drawBillboard(0, 3.5, 3.9);
        gfx::popMatrix();
        gfx::popMatrix();
    }
    gfx::popMatrix();
}

// The view of the bars and the dip, from barEyeHeight above them: screen-vertical is world x.
void lookAtBars() { gfx::lookAt(0, barEyeHeight, 0, 0, 0, 0, 1, 0, 0); }

// The bars meet (a black screen) at S = -4 and have withdrawn by S = 1.
void drawLetterboxBars(double sceneTime) {
    gfx::pushMatrix();
    gfx::loadIdentity();
    lookAtBars();
    gfx::applyState(barsState);
    const double q = barClosing(sceneTime);
    gfx::setColour(0, 0, 0);
    gfx::pushMatrix();
    gfx::translate(barRest - barTravel * q, 0, 0);
    drawFacingQuad(10, barHalfHeight);
    gfx::popMatrix();
    gfx::pushMatrix();
    gfx::translate(barTravel * q - barRest, 0, 0);
    drawFacingQuad(10, barHalfHeight);
    gfx::popMatrix();
    gfx::popMatrix();
}

// Darkens the frame between S = 5 and 9, to black at S = 7.
void drawDip(double sceneTime) {
    const double grey = timeline::dipGrey(sceneTime);
    if (!timeline::dipIsDrawn(grey)) return;
    gfx::applyState(dipState);
    gfx::pushMatrix();
    gfx::loadIdentity();
    lookAtBars();
    gfx::setColour(grey, grey, grey);
    drawFacingQuad(10, 10);
    gfx::popMatrix();
}

}  // namespace

void MainScene::uploadFluid(RenderContext& context) {
    {
        const profile::Scope scope("fluid step");   // what is left of it once the frame needs it
        fluidWorker.finish();
    }
    const profile::Scope scope("fluid upload");
    // The window frame in flight may still sample the fluid texture it was drawn with: this
    // frame's picture goes into the other one, which the frame before that used and which has
    // been presented (so finished) since. No wait, even when the content shows the fluid and
    // the upload comes before it.
    unsigned int& current = resolveTexture(context, fluidTexture);
    std::swap(current, spareFluidTexture);
    uploadRgbTexture(current, fluid.gridSize, fluid.gridSize, fluid.image.data());
}

void MainScene::renderPicture(double step, OffscreenTarget& target, RenderContext& context) {
    beginFrame(step, context);
    const double s = sceneTime;
    fluidWorker.begin(fluid, phase, fluidStep());

    makeMainCurrent(context, target);

    // The fluid is stepped on its worker while the content is drawn, unless the content shows it.
    const bool contentShowsFluid = sphereShellsShown(s);
    if (contentShowsFluid) uploadFluid(context);

    const auto drawScene = [this](RenderContext& passContext) { drawContent(passContext); };
    {
        const profile::Scope scope("content pass");
        renderTwoPass(context, target, contentPass(context, passDrawer(drawScene)));
    }
    if (!contentShowsFluid) uploadFluid(context);

    context.fovOffset = 0;
    context.copySize = 800;
    {
        const profile::Scope scope("glow blur");
        feedbackBlur(context, target, sceneImageTexture, glowTextureA, 128, 0.87, 2, blurProgram);
    }
    {
        const profile::Scope scope("glow circular blur");
        glScissor(0, 21, 128, 85);
        context.copySize = 512;
        feedbackBlur(context, target, glowTextureA, glowTextureB, 128, 0.95, 1, circularBlurProgram, true);
    }
}

void MainScene::render(double step, OffscreenTarget& target, RenderContext& context, FrameInputs& inputs) {
    renderPicture(step, target, context);
    const double s = sceneTime;

    makeMainCurrent(context, target);
    gfx::pushMatrix();
    // The previous frame, in flight since its window work was sent, is presented now, as late
    // as it can be: this is the first command of this frame that draws into the window.
    pipeline::beginWindowFrame();
    {
        // The window frame is cleared just before it is composed, in the same batch of the
        // driver's work. Nothing on the window's target tests depth, so only colour is cleared.
        const profile::Scope scope("frame clear");
        gfx::applyState(frameClearState);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The scissor clips the composition below to what the letterbox shows.
    setLetterboxScissor(context, s);
    gfx::applyState(slicesState);
    disableProfiles(context);
    lookAtCompositePlane();
    bindTexture(context, sceneImageTexture);
    const double p = timeline::pixelationWeight(s);
    bindPostEffect2(context, p < 0.01 ? pixelateProgram : pixelateFadeProgram, sceneImageTexture, fluidTexture);

    gfx::pushMatrix();
    gfx::rotate(180, 0, 1, 0);
    gfx::setColour(0.23, 0.23, 0.23);
    float* spectrum = inputs.spectrum;
    smoothSpectrum(spectrum);
    {
        const profile::Scope scope("image slices");
        drawImageSlices(context, *this, spectrum, p);
    }
    {
        const profile::Scope scope("glow flash");
        drawGlowFlash(context, *this, spectrum);
    }
    gfx::popMatrix();

    gfx::applyState(glowLayersState);
    disableProfiles(context);
    {
        const profile::Scope scope("glow layers");
        drawGlowLayers(context, *this, p);
    }
    disableProfiles(context);
    gfx::popMatrix();

    // The grain is a function of the phase: equal phases give equal grain.
    seedRandom(static_cast<unsigned int>(static_cast<int>(10000 * phase)));
    const double opening = clamp(s + 2, 0, 1);
    {
        const profile::Scope scope("film grain");
        drawFilmGrain(context, 0.25, 0);
        if (1 - opening > 0.001) drawFilmGrain(context, 0.3 * (1 - opening), 0);
    }

    const profile::Scope scope("wipe, flare, bars, dip");
    if (s > 230) drawClosingWipe(s);
    drawClosingFlare(context, *this);
    drawLetterboxBars(s);
    drawDip(s);

    inputs.auxValue = sceneTime;
}
