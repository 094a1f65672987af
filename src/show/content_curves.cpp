// The line-like and particle-like content: orange rings, the tangle, green streaks, strands,
// rays, sparks, blue and red spirals and the vines. Every random shape comes from the shared
// generator reseeded with a fixed number, so it repeats from frame to frame and only scene time
// and phase move it. Each curve lives in a path of its own, released once it is drawn.

#include <GL/gl.h>

#include <cmath>
#include <numbers>

#include "platform/display/draw.h"
#include "platform/display/pipeline_state.h"
#include "show/content_blocks.h"
#include "show/content_math.h"
#include "show/content_shapes.h"
#include "show/main_scene.h"
#include "show/scene_slots.h"
#include "show/scene_timeline.h"
#include "toolkit/random.h"
#include "toolkit/render_context.h"
#include "toolkit/shader_effects.h"
#include "toolkit/speck_batch.h"
#include "toolkit/spline_path.h"
#include "toolkit/textures.h"
#include "toolkit/vertex_batch.h"

using timeline::clamp;

namespace {

constexpr double pi = std::numbers::pi;

// Keeps the sign of x: 3.75 gives 0.75, but -0.25 stays -0.25. The drifts below need a result from
// 0 up to 1, so an argument that is not negative.
double frac(double x) { return x - std::trunc(x); }

double dot(const Vec3Record& a, const Vec3Record& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3Record normalised(Vec3Record v) {
    normalise(v);
    return v;
}

// b * bScale + c * cScale, the point of a curve drawn in the plane of two frame axes.
Vec3Record inPlane(const Vec3Record& b, double bScale, const Vec3Record& c, double cScale) {
    return add(scale(b, bScale), scale(c, cScale));
}

// Copies are control points too and count in the number given to pathFor: 4 + 20 + 4 = 28 for a
// spiral, 3 + 5 + 3 = 11 for the vines' guide.
void addCopies(SplinePath& path, const Vec3Record& point, int copies) {
    for (int i = 0; i < copies; ++i) addPoint(path, point);
}

// The plain ribbon every curve block draws: texture u and v 0 to 1 across it.
void drawPlainRibbon(const RenderContext& context, const SplinePath& path, int segments, double halfWidth,
                     VertexBatch& batch) {
    drawRibbon(context.cameraUp, path, 0, 1, 0, 1, segments, halfWidth, batch);
}

// A spiral's path: four points at the origin, the twenty turns, four copies of the last.
template <typename PointAt>
SplinePath spiralPath(PointAt pointAt) {
    SplinePath path = content::pathFor(28);
    addCopies(path, makeVec3(0, 0, 0), 4);
    Vec3Record last;
    // pointAt is called once for each k, in rising order. The red spirals draw a random number
    // inside it, so an extra or reordered call would change their shape.
    for (int k = 0; k < 20; ++k) {
        last = pointAt(k);
        addPoint(path, last);
    }
    addCopies(path, last, 4);
    return path;
}

}  // namespace

void drawOrangeRings(RenderContext& context, const MainScene& scene) {
    const double s = scene.sceneTime, phi = scene.phase;
    // Rises from 0 to 1 over S = 81 to 86 and falls back over 110 to 115; at 83.5 it is 0.5. The
    // cut-off below trims 0.05 s at either end.
    const double c = clamp(0.2 * (s - 81), 0, 1) - clamp(0.2 * (s - 110), 0, 1);
    if (c <= 0.01) return;
    // Every ring is drawn blended and untextured in the one colour.
    gfx::setColour(c, 0.4 * c, 0.1 * c);
    gfx::setBlend(true);
    gfx::setTexturing(false);
    VertexBatch batch;
    for (int m = 0; m < 19; ++m) {
        // An open ring of about 313 degrees in the plane y = 0.
        SplinePath ring = content::pathFor(30);
        const double radius = 1.6 + 0.1 * m;
        for (int n = 0; n < 30; ++n) {
            // Points are 10.8 degrees apart, and each ring starts 0.2 rad further round than the
            // one before, which staggers the gaps. The phase turns the rings together.
            const double theta = 0.18849555921538758 * n + 0.2 * m - 4 * phi;
            addPoint(ring, makeVec3(radius * std::sin(theta), 0, radius * std::cos(theta)));
        }
        drawPlainRibbon(context, ring, 60, 0.02, batch);
    }
    batch.draw();
    // The tangle comes next and does not set texturing itself, so it relies on this.
    gfx::setTexturing(true);
}

void drawTangle(RenderContext& context, const MainScene& scene) {
    const double s = scene.sceneTime, phi = scene.phase;
    // Fades the cold strands out over S = 118 to 119: their colour is multiplied by 1 - a, and
    // black adds nothing under additive blending.
    const double a = clamp(s - 118, 0, 1);
    const int count = content::tangleCount(s);
    // Before S = 7 the strands coil tight and slow; from S = 7 they spread.
    const bool spread = s >= 7;
    // Blending goes on before the first warm ribbon and stays on for all of them.
    if (count > 0) gfx::setBlend(true);
    VertexBatch batch;
    // A strand takes 45 random numbers here, 30 warm then 15 cold, following the seed set in
    // beginRingBlocks. That number does not depend on count, so the strands keep their shapes as
    // the count changes.
    for (int m = 0; m < count; ++m) {
        {
            SplinePath warm = content::pathFor(30);
            const double radius = 0.2 + 0.065 * m, height = 0.5 + 0.065 * m;
            for (int n = 0; n < 30; ++n) {
                // theta makes three turns per unit of q. Spread, the 30 points cover 29/30 of a
                // unit, about 2.9 turns; coiled, 29/17, about 5.1 turns, at half the phase speed.
                const double q = spread ? 0.1 * phi + n / 30.0 : 0.05 * phi + n / 17.0;
                const double theta = 18.84955592153876 * q;
                const double r = randomUnit();
                addPoint(warm, makeVec3(radius * std::sin(theta), height * std::sin(21.362830044410593 * q + 0.7 * r),
                                        radius * std::cos(theta)));
            }
            const auto colour = content::tangleWarmColour(s, m, count);
            batch.colour(colour[0], colour[1], colour[2]);
            drawPlainRibbon(context, warm, 200, spread ? 0.01 : 0.003, batch);
        }
        SplinePath cold = content::pathFor(15);
        const double radius = 0.2 + 0.05 * m, height = 0.5 + 0.05 * m;
        for (int n = 0; n < 15; ++n) {
            // The added 2 is six whole turns of theta and so leaves the circle alone, but it
            // shifts the height wave by 4.8 of its cycles.
            const double q = spread ? 0.1 * phi + n / 30.0 : 0.05 * phi + n / 14.0 + 2;
            const double theta = 18.84955592153876 * q;
            const double r = randomUnit();
            addPoint(cold, makeVec3(radius * std::sin(theta), height * std::sin(15.079644737231007 * q + 0.4 * r),
                                    radius * std::cos(theta)));
        }
        batch.colour(0.2 * (1 - a), 0.35 * (1 - a), 0.6 * (1 - a));
        if (spread) drawPlainRibbon(context, cold, 100, 0.01, batch);
        else drawPlainRibbon(context, cold, 200, 0.03, batch);
    }
}

void drawGreenStreaks(RenderContext& context, const MainScene& scene) {
    const double s = scene.sceneTime, phi = scene.phase;
    seedRandom(1);
    gfx::setBlendFunction(GL_ONE, GL_ONE);
    bindTexture(context, slots::blobTexture);
    constexpr float streakColour[3] = {0.22f, 0.6f, 0.25f};
    gfx::setColour(streakColour[0], streakColour[1], streakColour[2]);
    // 50 streaks until S = 155, then 15 fewer a second: 20 are left at 157. The last ones go
    // first, so the rest keep their places.
    const int n = static_cast<int>(std::trunc(50 - clamp(15 * (s - 155), 0, 50)));
    // Each streak is a long thin facing quad at its place, all of them in one draw; the batch
    // takes the place in single precision, as the driver takes a translation.
    static FacingQuadBatch streaks(64, 4.9, 0.009);
    streaks.begin();
    for (int i = 0; i < n; ++i) {
        const double r1 = randomUnit(), r2 = randomUnit();
        // Drawn and dropped: a streak takes five places in the random sequence, and without this
        // call the streaks would move.
        randomUnit();
        const double r4 = randomUnit(), r5 = randomUnit();
        // x runs from -4 to 4 and jumps back. With r5 = 0.33, r4 = 0.5 and phi = 2 the sum is 3.3
        // + 0.45 = 3.75, whose fraction 0.75 gives x = 2.
        const double x = 8 * frac(10 * r5 + (r4 + 1) * 0.15 * phi) - 4;
        streaks.add(static_cast<float>(x), static_cast<float>(4 * r2 - 2), static_cast<float>(4 * r1 - 2),
                    streakColour[0], streakColour[1], streakColour[2]);
    }
    streaks.draw();
}

void drawStrands(RenderContext& context, const MainScene& scene) {
    const double s = scene.sceneTime, phi = scene.phase;
    if (!(s > timeline::cueTimes[2])) return;
    // Stays 1 up to the sixth cue, then falls to 0 over about 6.7 s. It scales both the taper
    // below and the last argument of drawTube, which is 7 at k = 0.5.
    const double k = 1 - clamp(0.15 * (s - timeline::cueTimes[5]), 0, 1);
    VertexBatch batch;
    // No reseed here: the strands follow on from the seed of beginStrandBlocks, so a number drawn
    // in between would reshape them.
    for (int m = 0; m < 10; ++m) {
        const double reach = 1.6 + 0.4 * randomUnit();
        const double r2 = randomUnit(), r3 = randomUnit(), r4 = randomUnit();
        const Vec3Record wobble = makeVec3(0.3 * std::sin(3.7 * phi + 0.2 * m), 0.3 * std::sin(5.3 * phi + m / 3.0),
                                           0.3 * std::sin(4.5 * phi + m / 6.0));
        const Vec3Record direction = normalised(add(makeVec3(2 * r4 - 1, 2 * r3 - 1, 2 * r2 - 1), wobble));
        const content::AxisFrame f = content::randomFrame(direction);

        SplinePath strand = content::pathFor(20);
        for (int n = 0; n < 20; ++n) {
            // Points step 0.1 * reach along f.c, so the last lies 3.04 to 3.8 out. The sway across
            // it narrows from 0.6 to about 0.2, times a random factor within 0.5 either way.
            const double width = 0.6 * (1 - 0.035 * n);
            randomUnit();
            randomUnit();
            const double s3 = randomUnit(), s4 = randomUnit();
            const Vec3Record point =
                add(add(scale(f.c, 0.1 * reach * n), scale(f.b, std::sin(9 * phi + 0.35 * n + 0.6 * m) * width * (s4 - 0.5))),
                    scale(f.a, std::cos(4 * phi + 0.4666666666666667 * n + 0.4 * m) * width * (s3 - 0.5)));
            addPoint(strand, point, makeVec3(0.25 * k * std::pow(1 - 0.025 * n, 3), 0, 0));
        }
        if (k > 0.01) drawTube(strand, context.cameraUp, 0, 17, 65, static_cast<int>(std::trunc(14 * k)), batch);
    }
}

void drawRays(RenderContext& context, const MainScene& scene) {
    const double s = scene.sceneTime;
    if (!(s > timeline::cueTimes[2] && s < 160 && s > 125)) return;
    // The first blade comes at S = 134.33 and the fifteenth at 139, but f is 0 until 139, so they
    // stay black until then and brighten together over about 4.3 s.
    const int n = static_cast<int>(std::trunc(clamp(3 * (s - 134), 0, 15)));
    const double f = clamp(0.23 * (s - 139), 0, 1);
    const Vec3Record v = normalised(subtract(context.cameraEye, context.cameraCentre));
    const Vec3Record& up = context.cameraUp;
    // The camera's up, tilted a little sideways. q and t are both at right angles to p, and the
    // blades turn in the plane of those two.
    const Vec3Record p = normalised(subtract(up, scale(cross(up, v), 0.1)));
    const Vec3Record q = cross(p, v);
    const Vec3Record t = cross(q, p);
    const Vec3Record origin = makeVec3(0, 0, 0);
    VertexBatch batch;
    for (int i = 0; i < n; ++i) {
        // Neighbouring blades are 1/28 rad apart, so fifteen span half a radian; the fan turns 1.7
        // rad per second of scene time.
        const double alpha = i / 28.0 + 1.7 * s;
        // A blade is brightest when its direction points towards the eye.
        const Vec3Record bladeDirection = normalised(makeVec3(std::sin(alpha), std::cos(alpha), 0));
        const double c = std::max(0.0, 0.7 * dot(v, bladeDirection));
        const double beta = (c + 0.25) * f;
        const Vec3Record across = add(scale(q, 7 * std::sin(alpha)), scale(t, 7 * std::cos(alpha)));
        const Vec3Record tip1 = add(p, across);
        const Vec3Record tip2 = subtract(across, p);
        batch.begin(gfx::Primitive::quads);
        batch.colour(beta, beta, beta);
        // The origin given twice makes the quad a triangle with its point there. The far edge,
        // tip1 to tip2, is 2 long since p has length 1.
        batch.vertex(origin);
        batch.vertex(origin);
        batch.colour(0.02 * beta, 0.055 * beta, 0.035 * beta);
        batch.vertex(tip1);
        batch.vertex(tip2);
        batch.end();
    }
}

void drawSparks(RenderContext&, const MainScene& scene) {
    const double s = scene.sceneTime, phi = scene.phase;
    if (!(s > timeline::cueTimes[2])) return;
    const double g1 = clamp(0.2 * (s - timeline::cueTimes[2]), 0, 1);
    const int count = content::sparksBelow(content::sparkBound(s));
    SpeckBatch& batch = content::speckBatch();
    batch.begin();
    // Five numbers a spark, following on from the seed of beginLightBlocks; drawRays draws none in
    // between. A changing count leaves the earlier sparks as they were.
    for (int k = 0; k < count; ++k) {
        const double r1 = randomUnit(), r2 = randomUnit();
        randomUnit();
        const double r4 = randomUnit(), r5 = randomUnit();
        const double fr = frac(10 * r5 + (r4 + 1) * 0.3 * phi);
        const double x = 8 * fr - 4;
        // Specks fade in and out at the ends of their drift through the cube.
        const double b = clamp(7 * std::sin(pi * fr), 0, 1);
        // The high power makes short flashes at the crest: a sine of 0.9 gives a brightness factor
        // of about 0.56, a sine of 1 about 1.57. Sparks 125 apart in k flash together.
        const double w = std::pow(1.02 * std::sin(0.05026548245743669 * k + 2 * s), 19);
        const double bright = g1 * b * (0.8 * w + 0.4);
        content::addTumblingSpeck(batch,
                                  {.x = x, .y = 8 * r2 - 4, .z = 8 * r1 - 4, .size = 0.03,
                                   .red = 0.2 * bright, .green = 0.7 * bright, .blue = 0.4 * bright},
                                  s);
    }
    batch.draw();
}

void drawBlueSpirals(RenderContext& context, const MainScene& scene) {
    const double s = scene.sceneTime, phi = scene.phase;
    const double cue4 = timeline::cueTimes[3], cue5 = timeline::cueTimes[4];
    seedRandom(10);
    // Rises over 3.3 s from the fourth cue and falls over 10 s from the fifth. The count below
    // reaches 15 just as the rise begins, so the spirals brighten together instead of joining one
    // by one.
    const double f = clamp(0.3 * (s - cue4), 0, 1) - clamp(0.1 * (s - cue5), 0, 1);
    const int n = static_cast<int>(std::trunc(clamp(3 * (s - (cue4 - 5)), 0, 15)));
    if (!(s < 153)) return;
    VertexBatch batch;
    for (int m = 0; m < n; ++m) {
        const double r1 = randomUnit(), r2 = randomUnit(), r3 = randomUnit();
        const content::AxisFrame frame = content::randomFrame(normalised(makeVec3(2 * r3 - 1, 2 * r2 - 1, 2 * r1 - 1)));
        const double turn = 6 * (randomUnit() - 0.5) * phi;
        // A spiral in the plane of b and c, which contains the direction.
        const SplinePath path = spiralPath([&](int k) {
            // 36 degrees a step, so the twenty points make 1.9 turns while the radius grows from 0
            // to 9.5. The random turn gives a spiral its own speed and sense, up to 3 rad per unit
            // of phase.
            const double theta = turn + 0.6283185307179586 * k;
            return inPlane(frame.b, std::cos(theta) * 0.5 * k, frame.c, std::sin(theta) * 0.5 * k);
        });
        batch.colour(0.2 * f, 0.3 * f, 0.8 * f);
        drawPlainRibbon(context, path, 130, 0.02, batch);
    }
}

void drawRedSpirals(RenderContext& context, const MainScene& scene) {
    const double s = scene.sceneTime, phi = scene.phase;
    const double cue5 = timeline::cueTimes[4];
    // Comes before the test on s, so the generator is reseeded even by a call that draws nothing.
    seedRandom(12);
    const double f = clamp(0.3 * (s - cue5), 0, 1);
    const int n = static_cast<int>(std::trunc(clamp(5 * (s - (cue5 - 6)), 0, 30)));
    if (!(s < 156)) return;
    VertexBatch batch;
    for (int m = 0; m < n; ++m) {
        // Unused, but they hold places: a spiral takes 24 numbers, these three, one after the
        // frame and 20 in the path. A different count would change the radii of the later spirals.
        randomUnit();
        randomUnit();
        randomUnit();
        // The direction is fixed per spiral, the frame built against the x axis.
        const Vec3Record direction = normalised(makeVec3(m / 15.0 - 0.5, 1, m / 15.0 - 0.5));
        // direction has a y part of 1 before it is normalised, so it cannot be parallel to the x
        // axis given here.
        const content::AxisFrame frame = content::axisFrame(direction, makeVec3(1, 0, 0));
        randomUnit();
        const SplinePath path = spiralPath([&](int k) {
            const double theta = 5 * phi + 0.5497787143782138 * k;
            const double radius = randomUnit() + 0.5 * k;
            return inPlane(frame.b, std::cos(theta) * radius, frame.c, std::sin(theta) * radius);
        });
        const float fade = static_cast<float>(f);
        batch.colour(0.17f * fade, 0.07f * fade, 0.05f * fade);
        drawPlainRibbon(context, path, 90, 0.043, batch);
    }
}

void drawVines(RenderContext& context, const MainScene& scene) {
    const double s = scene.sceneTime, phi = scene.phase;
    // Unlike in the spirals, this return comes before the reseed and enableProfiles, so up to S =
    // 162 neither is touched.
    if (!(s > 162)) return;
    seedRandom(4);
    enableProfiles(context);
    // k1 - k2 is 1 from S = 167 to 216 and 0 from 221. At 218.5 it is 0.5, which makes drawTube's
    // last argument 7.
    const double k1 = clamp(0.2 * (s - 162), 0, 1), k2 = clamp(0.2 * (s - 216), 0, 1);
    const double g = clamp(0.1 * (s - 167), 0, 1);
    const double p = clamp(0.6 * (s - 145), 0, 100) - 2;
    // The eye of the camera the mesh part drew through, practically (-p, 0, -10).
    const Vec3Record tubeUp = makeVec3(4 * std::sin(pi) - p, 0, 10 * std::cos(pi));
    VertexBatch batch;
    for (int m = 0; m < 10; ++m) {
        randomUnit();
        const double r1 = randomUnit(), r2 = randomUnit(), r3 = randomUnit();
        const Vec3Record wobble = makeVec3(0.3 * std::sin(0.2 * m + 0.37 * phi), 0.3 * std::sin(0.53 * phi + m / 3.0),
                                           0.3 * std::sin(m / 6.0 + 0.45 * phi));
        const content::AxisFrame f =
            content::randomFrame(normalised(add(makeVec3(2 * r3 - 1, 2 * r2 - 1, 2 * r1 - 1), wobble)));

        SplinePath guide = content::pathFor(11);
        addCopies(guide, makeVec3(0, 0, 0), 3);
        Vec3Record last;
        for (int n = 0; n < 5; ++n) {
            const double theta = 0.02 * phi + 0.6 * pi * n;
            // Five points 108 degrees apart on an ellipse of 2.5 by 2, each shifted 2 further
            // along negative x, which makes a corkscrew.
            last = add(inPlane(f.a, 2.5 * std::cos(theta), f.b, 2 * std::sin(theta)), makeVec3(-2 * n, 0, 0));
            addPoint(guide, last);
        }
        addCopies(guide, last, 3);

        // A vine takes 64 random numbers when drawn and 4 when skipped, so the generator ends at a
        // different place outside these times.
        if (!(s > 167 && s < 223)) continue;
        SplinePath vine = content::pathFor(30);
        for (int i = 0; i < 30; ++i) {
            Vec3Record point = evaluatePosition(guide, 4 + i / 6.0);
            point = add(point, scale(f.a, 8 * (0.1 * randomUnit() - 0.05)));
            point = add(point, scale(f.b, 8 * (0.1 * randomUnit() - 0.05)));
            // Scaling after the jitter turns its 0.4 either way into 1.2; the shift comes last and
            // is not scaled.
            point = add(scale(point, 3), makeVec3(-9, 0, 0));
            const double taper = 1 - i / 60.0;
            // Falls from 0.22 * g * g at the first point to about 0.27 of that at the last. At S =
            // 172 g is 0.5, which gives a quarter of the full value.
            addPoint(vine, point, makeVec3(0.22 * g * g * taper * taper, 0, 0));
        }
        drawTube(vine, tubeUp, 0, 17, 65, static_cast<int>(std::trunc(14 * (k1 - k2))), batch);
    }
}
