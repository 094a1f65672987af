// The image-based content: faces, the sun with its plate, discs, light lines and sparks, the
// late light lines with the closing flare, the title cards and the opening images. Each draws
// camera-facing and plain quads under a camera of its own, mostly blended additively.

#include <GL/gl.h>

#include <cmath>
#include <numbers>

#include "platform/display/draw.h"
#include "platform/display/pipeline_state.h"
#include "platform/display/matrix_stack.h"
#include "show/content_blocks.h"
#include "show/content_math.h"
#include "show/content_shapes.h"
#include "show/main_scene.h"
#include "show/scene_slots.h"
#include "show/scene_timeline.h"
#include "toolkit/random.h"
#include "toolkit/render_context.h"
#include "toolkit/shader_effects.h"
#include "toolkit/spline_path.h"
#include "toolkit/textures.h"
#include "toolkit/vertex_batch.h"

using timeline::clamp;

namespace {

using namespace slots;

constexpr double pi = std::numbers::pi;

// Truncation rounds towards zero, so the result keeps the sign of x: frac(2.75) is 0.75 but
// frac(-2.75) is -0.75. The wrap in drawSunSparks needs an argument of zero or more.
double frac(double x) { return x - std::trunc(x); }

// Replaces the current matrix instead of multiplying onto it, so a caller that still needs the
// earlier view has to push it first, as drawSun does around the plate.
void lookAt(const CameraView& view) {
    gfx::loadIdentity();
    gfx::lookAt(view.eye.x, view.eye.y, view.eye.z, view.centre.x, view.centre.y, view.centre.z, view.up.x, view.up.y,
                view.up.z);
}

// The up vector is fixed to the y axis, so the view direction must not run parallel to it.
void lookAt(double eyeX, double eyeY, double eyeZ, double centreX, double centreY, double centreZ) {
    gfx::loadIdentity();
    gfx::lookAt(eyeX, eyeY, eyeZ, centreX, centreY, centreZ, 0, 1, 0);
}

void texturedQuad(const double (&texCoords)[4][2], const double (&corners)[4][3]) {
    gfx::begin(gfx::Primitive::quads);
    for (int i = 0; i < 4; ++i) {
        gfx::setTexCoord(texCoords[i][0], texCoords[i][1]);
        gfx::vertex(corners[i][0], corners[i][1], corners[i][2]);
    }
    gfx::end();
}

// The sun camera: swings from the +z side round to the -z side while sliding towards -x.
CameraView sunCamera(double s, double cue6) {
    // The slide runs at 0.6 units a second from cue6. The swing starts 13 seconds later and takes
    // 4 pi, about 12.6 seconds, to reach the -z side. At cue6 itself p is 0, so the eye is at (2,
    // 0, 10) and looks at (2, 0, 0).
    const double p = clamp(0.6 * (s - cue6), 0, 100);
    const double theta = clamp(0.25 * (s - (cue6 + 13)), 0, pi);
    return {makeVec3(4 * std::sin(theta) - (p - 2), 0, 10 * std::cos(theta)), makeVec3(-(p - 2), 0, 0),
            makeVec3(0, 1, 0)};
}

// Twenty light lines along the x axis on an ellipse around it (the sun's, seeded with 2).
void drawSunLines(double s, double h) {
    // All twenty lines share one span. At S = 160 it covers samples 20 to 99; at S = 200 it starts
    // at 100 and is cut off at 150, so the lines shorten from their near end.
    const content::Span span = content::sunLineSpan(s);
    VertexBatch batch;
    for (int j = 0; j < 20; ++j) {
        double omega = (0.0125 * j + 0.3) * s + 0.1 * j;
        SplinePath line = content::pathFor(34);
        for (int n = 0; n < 34; ++n) {
            // The three draws stay in separate declarators because these run in order. As
            // arguments of makeVec3 their order would be unspecified and the shape of the lines
            // could change.
            const double r1 = randomUnit(), r2 = randomUnit(), r3 = randomUnit();
            omega -= 0.2 * r3 + 0.4444444444444444;   // the angle falls along the line
            addPoint(line, makeVec3(11 - 1.5 * n, r2 - 0.5 + 3 * std::sin(omega), r1 - 0.5 + 6 * std::cos(omega)));
        }
        batch.colour(0.3 * h, 0.4 * h, 0.4 * h);
        drawRibbonSpan(makeVec3(0, 10, 0), line, 0, 11, 0, 1, 150, span.first, span.end, 0.008, batch);
    }
}

// Fades in from S = 172 to about 175.3. The inner edge is black, which adds nothing under additive
// blending, so the glow starts without a visible border. The gradient to x = -83 needs smooth
// shading, which drawSun switches on before the call.
void drawHorizonGlow(double s) {
    const double g = clamp(0.3 * (s - 172), 0, 1);
    if (!(g > 0.001)) return;
    gfx::begin(gfx::Primitive::quads);
    gfx::setColour(0, 0, 0);
    gfx::vertex(-12, 10, 0);
    gfx::setColour(0.1 * g, 0.24 * g, 0.23 * g);
    gfx::vertex(-83, 10, 0);
    gfx::vertex(-83, -10, 0);
    gfx::setColour(0, 0, 0);
    gfx::vertex(-12, -10, 0);
    gfx::end();
}

// 1160 tumbling specks drifting in -x through the sun's view.
void drawSunSparks(double s, double phi, double h) {
    // The batch is a shared object held by reference, so begin must come before the first speck
    // and draw after the last.
    SpeckBatch& batch = content::speckBatch();
    batch.begin();
    for (int k = 0; k < 1160; ++k) {
        const double r1 = randomUnit(), r2 = randomUnit();
        // This value is thrown away but its draw must stay: without it every later number would
        // shift and all the specks would move. The sequence runs on from drawSunLines, so a change
        // in the draws there moves them too.
        randomUnit();
        const double r4 = randomUnit(), r5 = randomUnit(), r6 = randomUnit();
        double u0 = (1.4 * r4 + 0.4) * 0.2 * phi;
        if (r5 < 0.05) u0 *= 1.7;
        // Each speck starts at its own offset and wraps round: fr = 0 is x = 9, and as fr nears 1
        // it reaches x = -19 and jumps back.
        const double fr = frac(20 * r6 + u0);
        const double x = 9 - 28 * fr;
        // Full brightness holds from about fr = 0.046 to 0.954 and drops to zero at both ends,
        // which hides the jump of the wrap.
        const double b = clamp(7 * std::sin(pi * fr), 0, 1);
        // The high power leaves short flashes with long dim stretches between them. It is odd, so
        // w keeps the sign of the sine. Neighbouring specks are slightly out of phase, and 125 of
        // them make one full turn.
        const double w = std::pow(1.02 * std::sin(0.05026548245743669 * k + 2 * s), 19);
        const double bright = h * b * (0.8 * w + 0.4);
        content::addTumblingSpeck(batch,
                                  {.x = x, .y = 8 * r2 - 4, .z = 8 * r1 - 4, .size = 0.07,
                                   .red = 0.2 * bright, .green = 0.8 * bright, .blue = 0.3 * bright},
                                  s);
    }
    batch.draw();
}

// Twenty lines behind the sun camera; towards their ends, and more so as g2 grows, points fall
// back onto the axis.
void drawLateLines(double s, double g1, double g2) {
    // At S = 200 the span is samples 136 to 275. From S = 228.5 on it stays at 250 to 299, so the
    // lines keep a last piece and do not vanish as the sun's do.
    const content::Span span = content::lateLineSpan(s);
    VertexBatch batch;
    for (int j = 0; j < 20; ++j) {
        double omega = (0.00125 * j + 0.2) * 2.1 * s + 0.05 * j;
        const double x0 = -1 - 1.1111111405455043 * j;
        SplinePath line = content::pathFor(31);
        for (int u = 0; u <= 30; ++u) {
            const double r1 = randomUnit(), r2 = randomUnit();
            Vec3Record point = makeVec3(x0 - 1.5 * u, 0.4 * (r2 - 0.5), 0.4 * (r1 - 0.5));
            // A lift of 0 leaves the point near the axis. At u = 10 the threshold is 0.4 while g2
            // is 0 and falls to 0.1 when g2 is 1, so a growing g2 raises more points off the axis.
            // The random value is drawn in either case, which keeps the sequence in step.
            const double lift = randomUnit() < 0.04 * u - 0.3 * g2 ? 0 : 1;
            omega -= 0.1 * randomUnit() + 0.4444444444444444;
            point = add(point, makeVec3(0, lift * 2 * std::sin(omega), lift * 3 * std::cos(omega)));
            addPoint(line, point);
        }
        batch.colour((g2 + 1) * g1 * 0.95, 0.7 * g1, 0.5 * g1);
        drawRibbonSpan(makeVec3(0, 10, 0), line, 0, 11, 0, 1, 300, span.first, span.end, 0.011, batch);
    }
}

// A bright streak and a dark round shape sliding apart in front of the sun camera's eye.
void drawClosingFlare(RenderContext& context, double s) {
    const double e = clamp(0.12 * (s - 215), 0, 1);
    const double t3 = clamp(0.03 * (s - 215), 0, 100);
    if (!(e > 0.0001)) return;
    const Vec3Record& eye = MainScene::flareCamera.eye;

    gfx::setColour(e, e, e);
    gfx::setBlendFunction(GL_ONE, GL_ONE);
    bindTexture(context, twirlTexture);
    gfx::pushMatrix();
    // By S = 215 the sun camera has finished its swing and looks along +z from z = -10, so adding
    // 4 puts the streak in front of the eye. It drifts towards -x at 0.03 units a second.
    gfx::translate(eye.x - (t3 - 0.3), eye.y, eye.z + 4);
    const double q = clamp(0.02 * (s - 215), 0, 1);
    gfx::setColour(0.3 * e, 0.21 * e, 0.21 * e);
    gfx::translate(0, 1, 0);
    gfx::scale(1.2, 1.2, 1);
    gfx::scale(1.7, 1.7, 1.7);
    // Only a strip 0.07 high of the texture is shown, and q scrolls it through the whole image in
    // 50 seconds. The upper edge lies at a greater z than the lower one, so the quad leans away
    // from the viewer.
    texturedQuad({{0, q}, {1, q}, {1, q + 0.07}, {0, q + 0.07}},
                 {{-2.5, -2.5, -1}, {2.5, -2.5, -1}, {2.5, 2.5, 4}, {-2.5, 2.5, 4}});
    gfx::popMatrix();

    gfx::setColour(e, e, e);
    bindTexture(context, roundTexture);
    gfx::pushMatrix();
    // Moves the opposite way to the streak and six times as fast, starting 2.3 units to the -x
    // side of the eye.
    gfx::translate(6 * (t3 - 0.3) + eye.x - 0.5, eye.y, eye.z + 4);
    gfx::translate(0, -0.45, 0);
    // Each pixel behind it becomes destination * (1 - e * texel).
    gfx::setBlendFunction(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    gfx::pushMatrix();
    gfx::scale(1.2, 1.2, 1);
    gfx::scale(3.1, 3.1, 3.1);
    drawBillboard(0, 3.5, 3.9);
    gfx::popMatrix();
    gfx::popMatrix();
    gfx::setBlendFunction(GL_ONE, GL_ONE);
}

constexpr double quadTexCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
constexpr double openingQuad[4][3] = {{-3.7, -3.7, 0}, {3.7, -3.7, 0}, {3.7, 3.7, 0}, {-3.7, 3.7, 0}};

}  // namespace

void drawFaces(RenderContext& context, const MainScene& scene) {
    const double s = scene.sceneTime;
    const double f = content::faceFactor(s);
    double v = content::faceBrightness(f);
    if (v < 0 || v <= 0.001) return;
    // The curve peaks at 1.4, so cutting it at 1 holds full brightness from about f = 0.35 to
    // 0.65.
    v = std::min(v, 1.0);

    gfx::pushMatrix();
    lookAt(0, 0, (s > 134 ? 1 : 1.35) - 0.7 * f, 0, 0, 0);   // the viewer moves in
    bindTexture(context, blobTexture);
    gfx::setBlendFunction(GL_ONE, GL_ONE);
    // The glow has to be drawn before the face, because the face only multiplies what is already
    // in the picture. The second face is added afterwards and so is not darkened.
    gfx::setColour(0.4 * v, 0.7 * v, v);
    drawFacingQuad(2.3, 2.3);

    // The face darkens what lies behind it as it turns.
    gfx::setColour(v, v, v);
    bindTexture(context, faceTexture);
    gfx::setBlendFunction(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    gfx::pushMatrix();
    drawBillboard(40 * scene.phase, 1, 1);
    gfx::popMatrix();

    gfx::pushMatrix();
    bindTexture(context, secondFaceTexture);
    gfx::setColour(0.2 * v, 0.3 * v, 0.3 * v);
    gfx::setBlendFunction(GL_ONE, GL_ONE);
    drawBillboard(0, 0.4, 0.4);
    gfx::popMatrix();
    gfx::popMatrix();
}

void drawSun(RenderContext& context, const MainScene& scene) {
    const double s = scene.sceneTime, phi = scene.phase;
    const double cue6 = timeline::cueTimes[5];
    if (!(s > cue6)) return;
    const double h = clamp(0.2 * (s - cue6), 0, 1);
    const double e = clamp(0.2 * (s - 206), 0, 1);

    bindTexture(context, sunTexture);
    gfx::setBlend(true);
    gfx::setBlendFunction(GL_ZERO, GL_SRC_COLOR);
    // The plate dims the picture to 0.2 of the tint over the first five seconds, then e lifts it
    // back to 0.8 between S = 206 and 211.
    const double tint = 1 - 0.8 * h + 0.6 * e;
    gfx::setColour(tint, tint, tint);

    gfx::pushMatrix();
    // The camera is kept in a static member because drawLateLights and drawClosingFlare use it
    // later in the same frame, so the sun has to be drawn before them.
    MainScene::flareCamera = sunCamera(s, cue6);
    lookAt(MainScene::flareCamera);

    // The plate: a screen-filling quad just in front of its own eye that multiplies the image.
    gfx::pushMatrix();
    lookAt(0, 0, 10, 0, 0, 0);
    gfx::translate(0, 0, 9);
    drawBillboard(0, 333, 333);
    gfx::popMatrix();

    gfx::setTexturing(true);
    gfx::setColour(0.35 * h, 0.8 * h, 0.85 * h);
    gfx::setBlendFunction(GL_ONE, GL_ONE);
    drawBillboard(20 * s, 3, 3);   // the sun disc, turning

    for (const content::SunDisc& disc : content::sunDiscs(s)) {
        gfx::pushMatrix();
        gfx::translate(disc.x, disc.y, 0);
        drawBillboard(disc.angle, disc.halfSize, disc.halfSize);
        gfx::popMatrix();
    }

    gfx::setTexturing(true);
    bindTexture(context, lettersTexture);
    // Reseeding every frame gives the lines and specks the same random values each time, so only
    // the scene time and phase move them.
    seedRandom(2);
    drawSunLines(s, h);

    bindTexture(context, blobTexture);
    gfx::setColour(0.2, 0.2, 0.4);
    // With flat shading the glow's quad would take a single colour and lose its gradient.
    gfx::setFlatShading(false);
    gfx::setCullBackFaces(false);
    gfx::setTexturing(false);
    drawHorizonGlow(s);

    bindTexture(context, sunTexture);
    gfx::setColour(1, 1, 1);
    gfx::setTexturing(true);
    gfx::setBlendFunction(GL_ONE, GL_ONE);
    gfx::setCullBackFaces(true);
    gfx::setTexturing(false);
    drawSunSparks(s, phi, h);

    gfx::popMatrix();
    gfx::setDepthWrite(true);
    gfx::setCullBackFaces(false);
}

// Block 18's light lines and flare: added, depth tested but not written.
constexpr gfx::PipelineState lateLightsState{.blend = true, .blendSource = GL_ONE, .blendDestination = GL_ONE,
                                             .depthTest = true, .depthWrite = false, .texturing = true,
                                             .flatShading = true};

void drawLateLights(RenderContext& context, const MainScene& scene) {
    const double s = scene.sceneTime;
    if (!(s > 162)) return;
    gfx::pushMatrix();
    lookAt(MainScene::flareCamera);
    gfx::applyState(lateLightsState);
    gfx::setColour(1.0f, 1.0f, 1.0f, 1.0f);
    seedRandom(4);
    disableProfiles(context);
    bindTexture(context, lettersTexture);
    seedRandom(2);

    const double g1 = clamp(0.5 * (s - 167), 0, 1);
    const double g2 = clamp(0.05 * (s - 213), 0, 1);
    if (g1 > 0.001) drawLateLines(s, g1, g2);
    drawClosingFlare(context, s);

    gfx::setDepthWrite(true);
    gfx::popMatrix();
}

void drawTitleCards(RenderContext& context, const MainScene& scene) {
    const double s = scene.sceneTime;
    if (!(s > 8 && s < 24)) return;
    constexpr double starts[3] = {10, 13, 16};
    gfx::setBlendFunction(GL_ONE, GL_ONE);
    gfx::setBlend(true);
    gfx::setDepthTest(false);
    // Eye and centre shift together, so the view slides without turning; the cards are centred at
    // S = 9.
    lookAt(0.3 * (9 - s), 0, 7.3, 0.3 * (9 - s), 0, 0);   // the view pans sideways
    for (int card = 0; card < 3; ++card) {
        // Each card shows for 5.56 scene seconds from its start; all three lie at the origin.
        const double t = clamp(0.18 * (s - starts[card]), 0, 1);
        // Cards overlap: at S = 14 the first has a of about 0.85 and the second about 0.59, while
        // the third is black and adds nothing. Squaring a in the colour softens the fades.
        const double a = clamp(1.1 * std::sin(pi * t), 0, 1);
        bindTexture(context, titleCardTextures + card);
        gfx::setColour(0.2 * a * a, 0.52 * a * a, 0.7 * a * a);
        drawBillboard(0, 2, 1);
    }
}

void drawOpeningImages(RenderContext& context, const MainScene& scene) {
    const double s = scene.sceneTime;
    if (!(s < 8)) return;
    const double k = clamp(0.3 * (s + 2), 0, 1);
    const double m = clamp(0.23 * (s + 2), 0, 2);
    const double g = clamp(0.26 * (s + 2), 0, 2);
    // The images fade out by about S = 5.7, when g reaches 2, but the darkening below stays at
    // full strength until S = 8.
    const double a = clamp(1.6 * std::sin(g * pi / 2), 0, 1);

    gfx::setBlendFunction(GL_ONE, GL_ONE);
    gfx::setBlend(true);
    gfx::setDepthTest(false);
    bindTexture(context, openingImageTexture);
    lookAt(0, 0, 24 - 4 * m, 0, 0, 0);   // the viewer approaches from z = 24 to 16
    gfx::translate(0, -0.3f, 0);

    // Darkens the whole frame towards 20 % as k rises.
    gfx::setTexturing(false);
    gfx::setBlendFunction(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    gfx::setColour(0.8 * k, 0.8 * k, 0.8 * k);
    drawBillboard(0, 20, 20);

    // The first image tilts up from edge-on; five faint copies of the second trail behind it.
    gfx::setTexturing(true);
    gfx::setBlendFunction(GL_ONE, GL_ONE);
    gfx::setColour(0.8 * a * 0.2, 0.8 * a * 0.33, 0.8 * a * 0.3);
    gfx::pushMatrix();
    gfx::translate(1.3, 0, 0);
    const double size = 0.8 * m + 3.1;
    gfx::scale(size, size, size);
    gfx::scale(0.8, 0.55, 1);
    // The tilt goes from 90 degrees at m = 0 to 16 degrees at m = 2, about an axis leaning from x
    // towards y.
    gfx::rotate(90 - 37 * m, 1, 0.4, 0);
    texturedQuad(quadTexCoords, openingQuad);

    bindTexture(context, openingTrailTexture);
    for (int i = 0; i < 5; ++i) {
        gfx::setColour(0.8 * a * 0.11, 0.8 * a * 0.12, 0.8 * a * 0.14);
        gfx::pushMatrix();
        // The offset is applied inside the image's own tilt and scale, so the copies trail along
        // its normal. The first copy lies in the image's plane, which causes no conflict because
        // the depth test is off.
        gfx::translate(0, 0, -i / 11.0);
        texturedQuad(quadTexCoords, openingQuad);
        gfx::popMatrix();
    }
    gfx::popMatrix();
}
