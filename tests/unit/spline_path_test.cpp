/*
 * Checks the evaluation of closed spline paths and the ribbons and tubes drawn along them. Most
 * tests build a path with circlePath, then either evaluate it directly or draw it into a
 * RecordingSink and inspect the recorded strips. The ribbon tests take their expected positions
 * from evaluatePosition, so they rely on the evaluation tests to show that the curve itself is
 * right. The tube tests compare with the control points instead, because whole parameters land
 * exactly on them.
 */
#include "toolkit/spline_path.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const double pi = 3.14159265358979323846;

// Every point differs in height and in both channels, so a wrong index shows up in any of them.
// Point k has 0.1 + k in channel 2's x, which the tube tests use as the radius, and 10 * k in
// channel 3's z.
SplinePath circlePath(int n, double radius = 1.0) {
    SplinePath path;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * pi * k / n;
        addPoint(path, makeVec3(radius * std::cos(a), radius * std::sin(a), 0.1 * k),
                 makeVec3(0.1 + k, 0, 0), makeVec3(0, 0, 10.0 * k));
    }
    return path;
}

// Compares coordinates only; the kind of the records is not looked at.
void expectSamePoint(const Vec3Record& a, const Vec3Record& b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Records what a drawing operation emits.
struct RecordingSink final : VertexSink {
    // One begin / end pair. Vertices, normals and texture coordinates are kept in separate lists,
    // so index i refers to the same vertex in each only if the drawing code sends one of each per
    // vertex; the tests check list sizes before relying on that.
    struct Primitive {
        gfx::Primitive mode = gfx::Primitive::points;
        std::vector<Vec3Record> vertices, normals;
        std::vector<float> u, v;
    };
    std::vector<Primitive> primitives;
    // True between begin and end, to catch nested or unpaired calls.
    bool open = false;

    void begin(gfx::Primitive mode) override {
        EXPECT_FALSE(open) << "begin inside begin";
        open = true;
        primitives.push_back({mode, {}, {}, {}, {}});
    }
    // Appends to the latest primitive, as normal and vertex do, so a begin must have come first.
    void texCoord(float u, float v) override {
        primitives.back().u.push_back(u);
        primitives.back().v.push_back(v);
    }
    void normal(const Vec3Record& n) override { primitives.back().normals.push_back(n); }
    void vertex(const Vec3Record& p) override {
        EXPECT_TRUE(open) << "vertex outside begin / end";
        primitives.back().vertices.push_back(p);
    }
    void end() override {
        EXPECT_TRUE(open);
        open = false;
    }
};

TEST(SplinePath, IsClosed) {
    // Both branches of the segment selection: parameters in (2, n - 2) and the wrapped ones.
    for (const int n : {4, 9}) {
        // With n = 4 the range (2, 2) is empty and every parameter wraps. With n = 9, 2.5 and 3.75
        // lie inside (2, 7) while their shifted partners lie outside, so the two branches are
        // compared with each other.
        const SplinePath path = circlePath(n);
        for (const double t : {0.5, 1.25, 2.5, 3.75, -0.3, -7.6}) {
            SCOPED_TRACE(testing::Message() << "n = " << n << ", t = " << t);
            expectSamePoint(evaluatePosition(path, t), evaluatePosition(path, t + n), 1e-9);
            expectSamePoint(evaluatePosition(path, t), evaluatePosition(path, t - 3 * n), 1e-9);
        }
    }
}

TEST(SplinePath, IntegerParametersGiveTheControlPointsAndChannels) {
    SplinePath path = circlePath(7);
    path.channels = 3;
    for (int i = -7; i < 14; ++i) {
        SCOPED_TRACE(testing::Message() << "t = " << i);
        // The remainder of a negative number is negative or zero in C++, hence the second step: -1
        // becomes 6, and -7 becomes 0.
        const int k = ((i % 7) + 7) % 7;
        Vec3Record position, radius, third;
        evaluate(path, i, position, radius, third);
        expectSamePoint(position, path.points[k], 1e-9);
        expectSamePoint(radius, path.channel2[k], 1e-9);
        expectSamePoint(third, path.channel3[k], 1e-9);
    }
}

TEST(SplinePath, InterpolatesTheCatmullRomCurve) {
    // Uniform Catmull-Rom through points on a line with uneven spacing, against the cubic
    // written in its standard matrix form.
    SplinePath path;
    const double xs[] = {0, 1, 3, 4, 7, 8, 12};
    // Since y is twice x at every point, and the curve is linear in its control points, y must be
    // twice x along the whole curve.
    for (const double x : xs) addPoint(path, makeVec3(x, 2 * x, 0));
    const double t = 3.3;   // between points 3 and 4, neighbours 2 and 5
    const double f = 0.3;
    const double p0 = xs[2], p1 = xs[3], p2 = xs[4], p3 = xs[5];
    // With p0 to p3 = 3, 4, 7, 8 and f = 0.3 this is 0.5 * (8 + 1.2 + 0.54 - 0.108) = 4.816.
    const double expected = 0.5 * (2 * p1 + (-p0 + p2) * f + (2 * p0 - 5 * p1 + 4 * p2 - p3) * f * f +
                                   (-p0 + 3 * p1 - 3 * p2 + p3) * f * f * f);
    const Vec3Record p = evaluatePosition(path, t);
    EXPECT_NEAR(p.x, expected, 1e-12);
    EXPECT_NEAR(p.y, 2 * expected, 1e-12);
}

TEST(SplinePath, EvaluateInterpolatesOnlyTheChannelsInUse) {
    SplinePath path = circlePath(6);
    // The value 99 occurs in no channel of this path, so finding it afterwards proves that
    // evaluate did not write the record.
    const Vec3Record untouched{0, 99, 99, 99};
    struct Case {
        int channels;
        bool second, third;
    };
    for (const Case c : {Case{1, false, false}, Case{2, true, false}, Case{3, true, true}}) {
        SCOPED_TRACE(testing::Message() << "channels = " << c.channels);
        path.channels = c.channels;
        Vec3Record position, second = untouched, third = untouched;
        evaluate(path, 2.0, position, second, third);
        // Exact comparison is meant: at parameter 2 the interpolation has to return the control
        // value itself, 2.1 here.
        EXPECT_EQ(second.x, c.second ? path.channel2[2].x : 99);
        EXPECT_EQ(third.z, c.third ? path.channel3[2].z : 99);
        EXPECT_EQ(second.kind, 0);   // kinds are left as the caller had them
        EXPECT_EQ(third.kind, 0);
    }
}

TEST(SplinePath, SmallOrInconsistentPathsStayInsideTheirLists) {
    // Fewer than four points, a count beyond the points, short channel lists and far parameters
    // must neither crash nor read past the lists.
    for (const int n : {1, 2, 3}) {
        const SplinePath path = circlePath(n);
        for (const double t : {0.0, 0.5, 1.7, -1e9, 1e9}) {
            const Vec3Record p = evaluatePosition(path, t);
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << "n = " << n << ", t = " << t;
        }
    }
    SplinePath overCounted = circlePath(5);
    // The count claims 50 points where 5 exist, and channel 2 covers only two of them, so neither
    // may be used as an index limit without looking at the list sizes.
    overCounted.count = 50;
    overCounted.channel2.resize(2);
    overCounted.channels = 2;
    Vec3Record position, radius{1, 42, 0, 0}, third;
    evaluate(overCounted, 12.5, position, radius, third);
    EXPECT_EQ(radius.x, 42);   // too short to interpolate: left alone

    // A path without points evaluates to the origin.
    const SplinePath empty;
    const Vec3Record origin = evaluatePosition(empty, 3.0);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
}

TEST(Ribbon, EmitsOneVertexPairPerSegmentFromParameterOne) {
    const SplinePath path = circlePath(12);
    // The length 2 is deliberate: the up vector is not normalised, so a half-width of 0.25 moves
    // each edge by 0.5.
    const Vec3Record up = makeVec3(0, 0, 2);
    const int segments = 60;
    RecordingSink sink;
    drawRibbon(up, path, 0.0, 11.0, 0.0, 1.0, segments, 0.25, sink);

    ASSERT_EQ(sink.primitives.size(), 1u);
    const auto& strip = sink.primitives[0];
    EXPECT_EQ(strip.mode, gfx::Primitive::quadStrip);
    ASSERT_EQ(strip.vertices.size(), 2u * segments);
    ASSERT_EQ(strip.u.size(), 2u * segments);

    // The ribbon runs over parameters 1 to n - 4, here 1 to 8, in 60 equal steps of about 0.117.
    const double dt = (12 - 5.0) / segments;
    for (int k = 0; k < segments; k += 13) {
        SCOPED_TRACE(k);
        const Vec3Record centre = evaluatePosition(path, 1.0 + k * dt);
        // Top then bottom, each half-width times the up vector away from the path.
        expectSamePoint(strip.vertices[2 * k], makeVec3(centre.x, centre.y, centre.z + 0.5), 1e-12);
        expectSamePoint(strip.vertices[2 * k + 1], makeVec3(centre.x, centre.y, centre.z - 0.5), 1e-12);
        // The cast matches the float the sink receives; comparing with the unrounded double would
        // fail for most k.
        EXPECT_EQ(strip.u[2 * k], static_cast<float>(k * 11.0 / segments));
        EXPECT_EQ(strip.v[2 * k], 0.0f);
        EXPECT_EQ(strip.v[2 * k + 1], 1.0f);
    }
    // The last pair is at 1 + (s - 1) dt, one step short of n - 4.
    const Vec3Record last = evaluatePosition(path, 1.0 + (segments - 1) * dt);
    EXPECT_NEAR(strip.vertices.back().x, last.x, 1e-12);
}

TEST(Ribbon, SpanDrawsTheSampleRangeWithTextureFromItsStart) {
    const SplinePath path = circlePath(20);
    RecordingSink sink;
    // Draws samples 40 up to but not including 120, which makes 80 vertex pairs.
    drawRibbonSpan(makeVec3(0, 10, 0), path, 0.0, 11.0, 0.0, 1.0, 150, 40, 120, 0.008, sink);
    ASSERT_EQ(sink.primitives.size(), 1u);
    const auto& strip = sink.primitives[0];
    ASSERT_EQ(strip.vertices.size(), 2u * 80);
    EXPECT_EQ(strip.u.front(), 0.0f);
    // The texture restarts at 0 at the span's first sample but keeps the step of the full 150
    // samples, so a shorter span does not stretch it.
    EXPECT_EQ(strip.u[2], static_cast<float>(11.0 / 150));
    // Samples here count from parameter 0, not 1 as in drawRibbon: each is (20 - 5) / 150 = 0.1
    // apart, so sample 40 is at parameter 4.
    const Vec3Record first = evaluatePosition(path, 40 * 15.0 / 150);
    EXPECT_NEAR(strip.vertices[0].x, first.x, 1e-12);
    EXPECT_NEAR(strip.vertices[0].y, first.y + 0.08, 1e-12);

    RecordingSink emptySpan;
    // An empty span still sends begin and end, so one primitive without vertices is recorded.
    drawRibbonSpan(makeVec3(0, 10, 0), path, 0.0, 11.0, 0.0, 1.0, 150, 150, 150, 0.008, emptySpan);
    ASSERT_EQ(emptySpan.primitives.size(), 1u);
    EXPECT_TRUE(emptySpan.primitives[0].vertices.empty());
}

// The centre of a ring: the mean of its b distinct vertices (the strip repeats the first one).
Vec3Record ringCentre(const RecordingSink::Primitive& strip, int sides, int which) {
    // Strip vertices alternate between the two rings: `which` 0 picks the segment's start ring, 1
    // its end ring. Counting the repeated vertex as well would pull the mean towards it.
    Vec3Record sum = makeVec3(0, 0, 0);
    for (int k = 0; k < sides; ++k) sum = add(sum, strip.vertices[2 * k + which]);
    return scale(sum, 1.0 / sides);
}

TEST(Tube, DrawsOneStripPerSegmentWithRingsOfSidesPlusOne) {
    SplinePath path = circlePath(10, 3.0);
    const int segments = 5, sides = 7;
    RecordingSink sink;
    drawTube(path, makeVec3(0, 0, 1), 0.0, 5.0, segments, sides, sink);
    // drawTube reads its radii from channel 2 and leaves the path set to two channels.
    EXPECT_EQ(path.channels, 2);
    ASSERT_EQ(sink.primitives.size(), static_cast<size_t>(segments));
    // The last segment is left out because its end follows the fraction of the end parameter; 5.0
    // has none, so that segment collapses.
    for (int i = 0; i < segments - 1; ++i) {
        SCOPED_TRACE(i);
        const auto& strip = sink.primitives[i];
        EXPECT_EQ(strip.mode, gfx::Primitive::triangleStrip);
        // Two rings of 7 + 1 vertices give 16, the extra one closing the tube around its
        // circumference.
        ASSERT_EQ(strip.vertices.size(), 2u * (sides + 1));
        ASSERT_EQ(strip.normals.size(), 2u * (sides + 1));
        // Ring centres on the path, vertices at the point's radius (channel 2's x).
        expectSamePoint(ringCentre(strip, sides, 0), path.points[i], 1e-9);
        expectSamePoint(ringCentre(strip, sides, 1), path.points[i + 1], 1e-9);
        const double r0 = path.channel2[i].x;
        EXPECT_NEAR(std::sqrt(std::pow(strip.vertices[0].x - path.points[i].x, 2) +
                              std::pow(strip.vertices[0].y - path.points[i].y, 2) +
                              std::pow(strip.vertices[0].z - path.points[i].z, 2)),
                    r0, 1e-9);
        // Consecutive segments share their rings: the tube is closed along its length. (The last
        // segment's start ring is oriented by its shortened end, here collapsed entirely.)
        if (i + 1 < segments - 1) {
            const auto& next = sink.primitives[i + 1];
            // Vertices are matched one by one, so a twist between neighbouring rings fails even
            // when their centres and radii agree.
            for (int k = 0; k <= sides; ++k)
                expectSamePoint(strip.vertices[2 * k + 1], next.vertices[2 * k], 1e-9);
        }
    }
}

TEST(Tube, LastSegmentFollowsTheFractionOfTheEndParameter) {
    // end = start + 3 with three segments: the last one collapses onto its start ring's centre;
    // end = start + 3.5 reaches halfway to the next point.
    struct Case {
        double end, fraction;
    };
    // From start 1 the third segment leaves point 3, so an end of 4.25 puts its far ring a quarter
    // of the way to point 4.
    for (const Case c : {Case{4.0, 0.0}, Case{4.5, 0.5}, Case{4.25, 0.25}}) {
        SCOPED_TRACE(c.end);
        SplinePath path = circlePath(10, 3.0);
        const int sides = 12;
        RecordingSink sink;
        drawTube(path, makeVec3(0, 0, 1), 1.0, c.end, 3, sides, sink);
        // The collapsed segment is still drawn, so the count stays 3 for a fraction of 0.
        ASSERT_EQ(sink.primitives.size(), 3u);
        const auto& last = sink.primitives[2];
        const Vec3Record start = path.points[3];
        const Vec3Record full = path.points[4];
        expectSamePoint(ringCentre(last, sides, 0), start, 1e-9);
        expectSamePoint(ringCentre(last, sides, 1), add(start, scale(subtract(full, start), c.fraction)),
                        1e-9);
    }
}

TEST(Tube, NoSegmentsOrSidesDrawNothing) {
    SplinePath path = circlePath(6);
    // Zero in either count is enough to stop the drawing, and unlike an empty ribbon span no begin
    // is sent at all.
    for (const auto& [segments, sides] : {std::pair{0, 8}, std::pair{3, 0}, std::pair{-2, -1}}) {
        RecordingSink sink;
        drawTube(path, makeVec3(0, 0, 1), 0.0, 3.0, segments, sides, sink);
        EXPECT_TRUE(sink.primitives.empty()) << segments << " segments, " << sides << " sides";
    }
}

}  // namespace
