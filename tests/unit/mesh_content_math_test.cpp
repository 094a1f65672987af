// The arithmetic of the mesh scenes: which twirl vertices grow spikes, when they start, how far
// the shells part, where the flying stars are and how fast they turn (k / 10 in whole numbers),
// and the view of the late twirl pass.

#include <gtest/gtest.h>

#include <cmath>

#include "show/mesh_content_math.h"

namespace {

// Spikes grow while 36 j < n - 40: the bound is strict and the last vertex used stays inside.
TEST(TwirlSpikes, CountAtItsThresholds) {
    struct Case {
        int vertexCount, spikes;
    } cases[] = {{0, 0}, {40, 0}, {41, 1}, {76, 1}, {77, 2}, {112, 2}, {113, 3}, {1000, 27}};
    for (const Case& c : cases) {
        const int spikes = content::spikeCount(c.vertexCount);
        EXPECT_EQ(spikes, c.spikes) << c.vertexCount << " vertices";
        int loop = 0;
        for (int j = 0; 36 * j < c.vertexCount - 40; ++j) ++loop;
        EXPECT_EQ(spikes, loop) << c.vertexCount << " vertices";
        if (spikes > 0) {
            EXPECT_LT(content::spikeVertex(spikes - 1), c.vertexCount);
        }
    }
    EXPECT_EQ(content::spikeVertex(0), 35);
    EXPECT_EQ(content::spikeVertex(2), 107);
}

// Each spike starts 0.001 scene seconds per vertex index after cue 2 and grows at 0.43 a second.
TEST(TwirlSpikes, GrowFromCueTwoVertexByVertex) {
    EXPECT_EQ(content::spikeLength(80, 35), 0);
    EXPECT_EQ(content::spikeLength(88.035, 35), 0);
    EXPECT_EQ(content::spikeLength(88.03, 71), 0);
    EXPECT_NEAR(content::spikeLength(89, 35), 0.43 * 0.965, 1e-12);
    EXPECT_NEAR(content::spikeLength(98, 1000), 0.43 * 9, 1e-12);
}

// Together until S = 60, apart as the cube, held at 100 scene seconds.
TEST(SphereShells, PartAsACubeAfterSixty) {
    EXPECT_EQ(content::shellOffset(30), 0);
    EXPECT_EQ(content::shellOffset(60), 0);
    EXPECT_NEAR(content::shellOffset(61), -0.23 * 0.23 * 0.23, 1e-15);
    EXPECT_NEAR(content::shellOffset(70), -std::pow(2.3, 3), 1e-12);
    EXPECT_EQ(content::shellOffset(160), content::shellOffset(200));
}

TEST(StarFlight, ShownJustAfter139AndUntil166) {
    struct Case {
        double s;
        bool shown;
    } cases[] = {{100, false}, {139, false}, {139.04, false}, {139.045, true}, {150, true}, {165.99, true}, {166, false}};
    for (const Case& c : cases) EXPECT_EQ(content::starFlightVisible(c.s), c.shown) << "S = " << c.s;
}

// k / 10 is a whole-number quotient: stars 1 to 9 turn at 50 degrees a scene second, 10 to 18 at 60.
TEST(StarFlight, TurnRateStepsAtStarTen) {
    EXPECT_EQ(content::flyingStarAngle(1, 2), 100);
    EXPECT_EQ(content::flyingStarAngle(9, 2), 100);
    EXPECT_EQ(content::flyingStarAngle(10, 2), 120);
    EXPECT_EQ(content::flyingStarAngle(18, 2), 120);
}

// Just after the start the row sits about 124 units left of the origin; it then moves in +x at
// 6.25 units per scene second, the stars 5 apart.
TEST(StarFlight, RowEntersFromTheLeft) {
    const Vec3Record first = content::flyingStarPosition(1, 139.05);
    EXPECT_NEAR(first.x, -125 + 6.25 * 0.05, 1e-9);
    EXPECT_NEAR(first.y, 5 * std::sin(1.9), 1e-12);
    EXPECT_NEAR(first.z, 9 * std::sin(2.1), 1e-12);
    EXPECT_NEAR(content::flyingStarPosition(1, 150).x - content::flyingStarPosition(1, 149).x, 6.25, 1e-9);
    EXPECT_NEAR(content::flyingStarPosition(18, 150).x - content::flyingStarPosition(17, 150).x, 5, 1e-9);
    EXPECT_EQ(content::flyingStarPosition(1, 130).x, -125);
}

TEST(StarFlight, GrowsOverTwoSecondsFromCueSix) {
    EXPECT_EQ(content::flyingStarScale(144), 0);
    EXPECT_EQ(content::flyingStarScale(145), 0);
    EXPECT_NEAR(content::flyingStarScale(146), 0.975, 1e-12);
    EXPECT_EQ(content::flyingStarScale(147), 1.95);
    EXPECT_EQ(content::flyingStarScale(160), 1.95);
}

// The view the late pass uses: behind the sun (z = -10) and sliding with p, held from S = 311.67.
TEST(LateTwirlView, FollowsTheSunCameraEnd) {
    const CameraView at170 = content::lateTwirlView(170);   // p = 15 - 2
    EXPECT_NEAR(at170.eye.x, -13, 1e-9);
    EXPECT_EQ(at170.eye.y, 0);
    EXPECT_EQ(at170.eye.z, -10);
    EXPECT_NEAR(at170.centre.x, -13, 1e-9);
    EXPECT_EQ(at170.up.y, 1);
    EXPECT_NEAR(content::lateTwirlView(400).centre.x, -98, 1e-9);
}

}  // namespace
