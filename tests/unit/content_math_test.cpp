// The arithmetic of the content blocks: the frame built from a direction and its collapse, the
// tangle's count and warm colour, the sparks' real-valued bound, the face factor, the drawn
// spans of the light lines and the sun's disc table.

#include <gtest/gtest.h>

#include <cmath>

#include "show/content_math.h"

namespace {

double dot(const Vec3Record& a, const Vec3Record& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3Record unit(double x, double y, double z) {
    Vec3Record v = makeVec3(x, y, z);
    normalise(v);
    return v;
}

void expectZero(const Vec3Record& v, const char* name) {
    EXPECT_EQ(v.x, 0) << name;
    EXPECT_EQ(v.y, 0) << name;
    EXPECT_EQ(v.z, 0) << name;
}

// Built twice over, the frame ends right-handed with its third axis pointing along the direction
// (the first pass alone would point it backwards).
TEST(AxisFrame, IsOrthonormalWithTheThirdAxisAlongTheDirection) {
    struct Case {
        Vec3Record direction, reference;
    } cases[] = {
        {unit(1, 2, 3), makeVec3(0, 1, 0)},
        {unit(-0.3, -0.9, 0.2), makeVec3(0, 1, 0)},
        {unit(-0.5, 1, -0.5), makeVec3(1, 0, 0)},   // the red spirals' frame against x
        {unit(0, 0, -1), makeVec3(0, 1, 0)},
    };
    for (const Case& c : cases) {
        const content::AxisFrame f = content::axisFrame(c.direction, c.reference);
        for (const Vec3Record* axis : {&f.a, &f.b, &f.c}) EXPECT_NEAR(dot(*axis, *axis), 1, 1e-12);
        EXPECT_NEAR(dot(f.a, f.b), 0, 1e-12);
        EXPECT_NEAR(dot(f.b, f.c), 0, 1e-12);
        EXPECT_NEAR(dot(f.a, f.c), 0, 1e-12);
        EXPECT_NEAR(dot(f.c, c.direction), 1, 1e-12) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
        const Vec3Record ab = cross(f.a, f.b);
        EXPECT_NEAR(dot(ab, f.c), 1, 1e-12) << "not right-handed";
    }
    // The frame the blocks use is the one against y.
    const content::AxisFrame f = content::randomFrame(unit(1, 2, 3));
    const content::AxisFrame g = content::axisFrame(unit(1, 2, 3), makeVec3(0, 1, 0));
    EXPECT_EQ(f.b.x, g.b.x);
    EXPECT_EQ(f.b.z, g.b.z);
}

// A zero direction (a normalised vector shorter than 1e-8 is zero) and a direction along the
// reference both collapse every axis to zero, with no NaN to spread into the curves.
TEST(AxisFrame, CollapsesForZeroAndReferenceDirections) {
    const Vec3Record tiny = unit(1e-9, 0, 0);
    for (const Vec3Record& direction : {makeVec3(0, 0, 0), tiny, unit(0, 2, 0), unit(0, -1, 0)}) {
        const content::AxisFrame f = content::randomFrame(direction);
        expectZero(f.a, "a");
        expectZero(f.b, "b");
        expectZero(f.c, "c");
    }
}

TEST(Tangle, CountAtItsThresholds) {
    struct Case {
        double s;
        int count;
    } cases[] = {
        {-4, 40}, {119, 40}, {119.1, 39}, {119.125, 39}, {119.25, 38}, {123.8, 1}, {123.875, 1}, {123.9, 0}, {200, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(content::tangleCount(c.s), c.count) << "S = " << c.s;
}

// Red grows with m / count taken as a real quotient; the only strand of count 1 has none.
TEST(Tangle, WarmColour) {
    struct Case {
        double s;
        int m, count;
        double r, g, b;
    } cases[] = {
        {123.875, 0, 1, 0, 0, 0},                 // faded out: a = 1
        {118.5, 0, 1, 0, 0.175, 0.075},           // count 1: no red
        {118.5, 1, 2, 0.15, 0.175, 0.075},        // half faded, e = 1
        {16, 20, 40, 0.075, 0.0875, 0.0375},      // e = 0.25
        {5, 20, 40, 0.75, 0.3, 0.1},              // before S = 7
    };
    for (const Case& c : cases) {
        const auto colour = content::tangleWarmColour(c.s, c.m, c.count);
        EXPECT_NEAR(colour[0], c.r, 1e-12) << "S = " << c.s << ", m = " << c.m;
        EXPECT_NEAR(colour[1], c.g, 1e-12) << "S = " << c.s;
        EXPECT_NEAR(colour[2], c.b, 1e-12) << "S = " << c.s;
    }
}

// k = 0, 1, ... while k < bound: 1304.5 gives sparks 0 to 1304.
TEST(Sparks, LoopBoundIsReal) {
    struct Case {
        double bound;
        int sparks;
    } cases[] = {{1304.5, 1305}, {1305, 1305}, {1305.0001, 1306}, {2610, 2610}, {0.5, 1}, {0, 0}, {-3, 0}};
    for (const Case& c : cases) EXPECT_EQ(content::sparksBelow(c.bound), c.sparks) << c.bound;
    EXPECT_DOUBLE_EQ(content::sparkBound(120), 2610);
    EXPECT_DOUBLE_EQ(content::sparkBound(150), 2610);
    EXPECT_NEAR(content::sparkBound(150.5), 1305, 1e-9);
    EXPECT_DOUBLE_EQ(content::sparkBound(151), 0);
}

// At exactly 134 the first window's formula holds (f = 1), so the face is dark; just inside
// either window it is lit.
TEST(Faces, FactorAndBrightness) {
    EXPECT_EQ(content::faceFactor(134), 1.0);
    EXPECT_LE(content::faceBrightness(content::faceFactor(134)), 0.001);
    EXPECT_NEAR(content::faceFactor(134.5), 0.0425, 1e-7);
    EXPECT_EQ(content::faceFactor(134.5), static_cast<double>(static_cast<float>(0.085 * 0.5)));
    struct Case {
        double s;
        bool lit;
    } cases[] = {{21, false}, {22, true}, {30, true}, {38.5, true}, {39.2, false}, {100, false},
                 {134, false}, {135, true}, {140, true}, {145, true}, {145.8, false}, {200, false}};
    for (const Case& c : cases)
        EXPECT_EQ(content::faceBrightness(content::faceFactor(c.s)) > 0.001, c.lit) << "S = " << c.s;
    EXPECT_GT(content::faceBrightness(content::faceFactor(30)), 1.0);   // the block clamps it to 1
}

TEST(LightLines, SpansSlideAndEnd) {
    struct Case {
        double s;
        int sunFirst, sunEnd, lateFirst, lateEnd;
    } cases[] = {
        {146, 0, 80, 0, 140},      {150.6, 1, 81, 0, 140},   {185, 70, 150, 76, 216},
        {224.9, 149, 150, 235, 300}, {225, 150, 150, 236, 300}, {240, 150, 150, 250, 300},
    };
    for (const Case& c : cases) {
        const content::Span sun = content::sunLineSpan(c.s), late = content::lateLineSpan(c.s);
        EXPECT_EQ(sun.first, c.sunFirst) << "S = " << c.s;
        EXPECT_EQ(sun.end, c.sunEnd) << "S = " << c.s;
        EXPECT_EQ(late.first, c.lateFirst) << "S = " << c.s;
        EXPECT_EQ(late.end, c.lateEnd) << "S = " << c.s;
    }
}

// Positions and sizes worked out by hand from the disc ramps.
TEST(SunDiscs, TableAtFewTimes) {
    struct Case {
        double s;
        int disc;
        double x, y, angle, halfSize;
    } cases[] = {
        {146, 0, 0, 9.3, -2920, 2},       {146, 2, 9.55, 0, -2920, 2},     {146, 3, -7.3, 0, -2920, 2},
        {146, 4, -7.8, 0, 2920, 0},       {146, 6, -11.9, -5.88, 5840, 1.1}, {146, 9, -3.8, -5.88, 5840, 1.1},
        {160, 0, 0, 4.3, -3200, 2},       {160, 1, 0, -4.3, -3200, 2},     {160, 2, 4.3, 0, -3200, 2},
        {160, 3, -4.3, 0, -3200, 2},      {160, 4, -7.8, 0, 3200, 2},      {160, 10, -3.8, 2.88, 6400, 1.1},
        {178.5, 5, -11.3, 0, -7140, 0.51005}, {178.5, 6, -11.9, -4.38, 7140, 0.275},
        {178.5, 8, -14.18, 0, 7140, 0.5011875}, {190, 7, -11.9, 4.88, 7600, 0}, {190, 8, -14.18, 0, 7600, 0},
    };
    for (const Case& c : cases) {
        const content::SunDisc d = content::sunDiscs(c.s)[c.disc];
        EXPECT_NEAR(d.x, c.x, 1e-9) << "S = " << c.s << ", disc " << c.disc;
        EXPECT_NEAR(d.y, c.y, 1e-9) << "S = " << c.s << ", disc " << c.disc;
        EXPECT_NEAR(d.angle, c.angle, 1e-9) << "S = " << c.s << ", disc " << c.disc;
        EXPECT_NEAR(d.halfSize, c.halfSize, 1e-9) << "S = " << c.s << ", disc " << c.disc;
    }
}

}  // namespace
