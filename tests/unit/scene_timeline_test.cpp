// The scene's timeline: the time-warp, the clocks it drives and the cue-driven values.

#include <gtest/gtest.h>

#include <cmath>

#include "effects/dust_field.h"
#include "show/scene_timeline.h"
#include "toolkit/random.h"

namespace {

// The braced argument to advanceClocks has to refer to these members, not copy them: runTo loops
// on rawClock and the tests read the other clocks after each step. A fresh object stands at the
// start of the show, with frameStep zero until the first advance.
struct Clocks {
    double rawClock = 0, phase = timeline::startPhase, sceneTime = timeline::startSceneTime, frameStep = 0;
    void advance(double step) { timeline::advanceClocks({rawClock, phase, sceneTime, frameStep}, step); }
    // Stops on the frame nearest rawTime. The half-frame margin absorbs rounding in the summed
    // steps: for 10 s at 60 fps the clock reads about 9.983 after 599 steps, still below 9.992, so
    // a 600th step follows and the loop then ends. Without the margin a sum just under 10 would
    // cause one step too many.
    void runTo(double rawTime, int fps) {
        while (rawClock < rawTime - 0.5 / fps) advance(1.0 / fps);
    }
};

TEST(TimeWarp, FactorsFollowTheRawClock) {
    // Only the product of the four factors is pinned, not how it is shared among them. Some rows
    // sit inside ramps: 22.5 is halfway from 21 to 24, so 0.7 + 0.3 / 2 = 0.85.
    struct Case {
        double rawClock, product;
    } cases[] = {
        {0, 0.7},  {21, 0.7},  {22.5, 0.85}, {24, 1.0},   {100, 1.0},  {137.25, 1.025},
        {137.5, 1.05}, {150.5, 1.05 * 1.09}, {172, 1.05 * 1.12 * 1.175}, {250, 1.05 * 1.19 * 1.175},
    };
    for (const Case& c : cases) {
        const timeline::WarpFactors w = timeline::warpFactors(c.rawClock);
        EXPECT_NEAR(w.w1 * w.w2 * w.w3 * w.w4, c.product, 1e-12) << "R = " << c.rawClock;
    }
}

// Scene time is -4 + 1.13 times the integral of the warp over raw time; the integral of the
// piecewise-linear warp is worked out by hand at a few raw times.
TEST(TimeWarp, SceneTimeAtRawTimes) {
    // Each row continues the sum of the one before. Up to 24 the ramp adds 3 s at 0.7, which is
    // 2.1, plus the triangle 3 * 0.3 / 2 = 0.45; from 24 to 137 the warp is 1 and adds 113.
    struct Case {
        double rawTime, warpedTime;
    } cases[] = {
        {10, 7.0},                 // 0.7 of real time
        {21, 14.7},
        {24, 14.7 + 2.1 + 0.45},   // the ramp from 0.7 to 1
        {137, 17.25 + 113},
    };
    for (const Case& c : cases) {
        Clocks clocks;
        clocks.runTo(c.rawTime, 60);
        EXPECT_NEAR(clocks.rawClock, c.rawTime, 1e-9);
        // The tolerance is wide because the clocks sum the warp frame by frame, which only
        // approximates the exact integral.
        EXPECT_NEAR(clocks.sceneTime, -4 + 1.13 * c.warpedTime, 0.02) << "R = " << c.rawTime;
        // 0.2825 is a quarter of 1.13, and the starts -1 and -4 have the same ratio, so phase
        // stays at a quarter of scene time.
        EXPECT_NEAR(clocks.phase, -1 + 0.2825 * c.warpedTime, 0.005) << "R = " << c.rawTime;
    }
}

// The rescaled step is the frame step.
TEST(TimeWarp, TheStepIsRescaledAndNeverClamped) {
    Clocks early;
    early.advance(1.0);
    EXPECT_DOUBLE_EQ(early.frameStep, 0.7);
    EXPECT_DOUBLE_EQ(early.sceneTime, -4 + 1.13 * 0.7);

    // A one-second step late in the show moves scene time by 1.13 times the full warp.
    Clocks late;
    // Only the raw clock is moved, so sceneTime still holds its start value; the check therefore
    // uses the difference across one step.
    late.rawClock = 200;
    const double before = late.sceneTime;
    late.advance(1.0);
    EXPECT_NEAR(late.sceneTime - before, 1.13 * 1.05 * 1.19 * 1.175, 1e-12);
}

TEST(TimeWarp, ShowEndsNearSceneTime240) {
    Clocks clocks;
    clocks.runTo(202.8, 60);
    EXPECT_NEAR(clocks.sceneTime, 240.3, 0.1);
    EXPECT_NEAR(clocks.phase, 60.1, 0.1);
}

TEST(Dip, ADarkPulseAroundSceneTimeSevenDrawnOnlyWhereItDarkens) {
    using timeline::dipGrey;
    using timeline::dipIsDrawn;
    EXPECT_EQ(dipGrey(7), 0.0);
    // The pulse spans 5 to 9, but a sliver at each end counts as not darkening: 5.01 is skipped
    // while 5.02 is drawn.
    for (const double s : {-4.0, 0.0, 5.0, 5.01, 9.0, 8.99, 50.0}) EXPECT_FALSE(dipIsDrawn(dipGrey(s))) << s;
    for (const double s : {5.02, 6.0, 7.0, 8.0, 8.98}) EXPECT_TRUE(dipIsDrawn(dipGrey(s))) << s;
    for (const double d : {0.25, 0.5, 1.0, 1.5, 1.9}) {
        EXPECT_NEAR(dipGrey(7 - d), dipGrey(7 + d), 1e-12) << d;
        EXPECT_GT(dipGrey(7 - d), dipGrey(7 - d + 0.1)) << "darker towards the middle, at " << d;
    }
}

// After S = 8 the base offset is 75 / (1 + 0.5 * (S - 8)), so 55 gives 75 / 24.5. It jumps from 0
// to almost 75 at the threshold, which is why the strictness matters. The added 10, 13 and 26 are
// the widenings on top of it.
TEST(FieldOfView, StrictThresholds) {
    struct Case {
        double s, offset;
    } cases[] = {
        {-4, 0},
        {8, 0},                                   // S > 8 is strict
        {8.000001, 75 / (1 + 0.5 * 0.000001)},
        {55, 75 / 24.5},                          // the widening starts after 55
        {60, 75 / 27.0 + 10},
        {75.25, 75 / 34.625},                     // and ends before 75.25
        {97, 75 / 45.5},
        {107, 75 / 50.5 + 13},
        {163, 75 / 78.5 + 26},
        {170, 75 / 82.0},                         // fully narrowed back by S = 169.67
    };
    for (const Case& c : cases) EXPECT_NEAR(timeline::fovOffsetAt(c.s), c.offset, 1e-9) << "S = " << c.s;
}

TEST(CameraTable, LastRowThatAppliesWins) {
    using timeline::CameraRow;
    // The first boundary is inclusive, as 7 is already orbit; the cue boundaries are strict, as
    // 75.25, 88 and 106 still belong to the earlier row.
    struct Case {
        double s;
        CameraRow row;
    } cases[] = {
        {-4, CameraRow::opening}, {6.99, CameraRow::opening}, {7, CameraRow::orbit},
        {75.25, CameraRow::orbit}, {75.26, CameraRow::cue1},  {88, CameraRow::cue1},
        {88.01, CameraRow::cue2},  {106, CameraRow::cue2},    {106.01, CameraRow::cue3},
        {240, CameraRow::cue3},
    };
    for (const Case& c : cases) EXPECT_EQ(timeline::cameraRowAt(c.s), c.row) << "S = " << c.s;
}

TEST(CameraTable, CueThreeOrbitTakesItsZFromSceneTime) {
    // Phase 3 is deliberately not a quarter of 110, so using the wrong clock for either axis
    // changes the result. Here k is 1 + 0.13 * 4 = 1.52.
    const double s = 110, phase = 3;
    const CameraView view = timeline::cameraAt(s, phase);
    const double k = 1 + 0.13 * (s - 106);
    EXPECT_NEAR(view.eye.x, k * std::cos(0.34 * phase), 1e-12);
    EXPECT_NEAR(view.eye.z, k * std::sin(0.34 * s), 1e-12);
}

TEST(DustField, AmountAndTint) {
    struct Case {
        double s, amount, tint;
    } cases[] = {
        {-4, 0, 0},   {7.9, 0, 0},     {8, 0, 0},     {16.34, 1, 0}, {49, 1, 0},
        {54, 1, 1},   {60, 1, 1},      {65, 0.4, 1},  {70, 0, 0},    {133, 0, 0},
        {141.34, 1, 0}, {172, 1, 1.3},  {179, 0.75, 1.3}, {184, 0.5, 1.3}, {194, 0, 1.3},
        {210.34, 1, 1.3},
    };
    // The fade after 60 loses 0.12 per unit, giving 0.4 at 65, and is held at 0 by 70 instead of
    // going negative. The later fade is slower, 0.05 per unit from 174. Tint is not limited to 1.
    for (const Case& c : cases) {
        EXPECT_NEAR(dustAmount(c.s), c.amount, 1e-9) << "S = " << c.s;
        EXPECT_NEAR(dustTint(c.s), c.tint, 1e-9) << "S = " << c.s;
    }
}

TEST(DustField, PointCountIsStrictlyBelowCountTimesAmount) {
    // The count is the number of integers from 1 up that lie strictly below count * amount: 17500
    // gives 17499, 17500.35 gives 17500, and a product of 0 or 1 gives 0.
    struct Case {
        int count;
        double amount;
        int points;
    } cases[] = {
        {35000, 1.0, 34999}, {35000, 0.0, 0}, {35000, 1 / 35000.0, 0}, {35000, 1.5 / 35000.0, 1},
        {35000, 0.5, 17499}, {35000, 0.50001, 17500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dustPointCount(c.count, c.amount), c.points) << c.count << " x " << c.amount;
}

// The chaos game's own draws (seed 50001) include the top value 32767, that is r = 1; the map
// index must stay one of the three maps.
TEST(DustField, MapIndexStaysInRangeForEveryDrawOfAFrame) {
    EXPECT_EQ(dustMapIndex(0.0), 0);
    EXPECT_EQ(dustMapIndex(0.34), 1);
    // Plain truncation of 3 * r would give 3 here, one past the last map.
    EXPECT_EQ(dustMapIndex(1.0), 2);
    // The seed fixes the whole sequence, so no other draw may come between it and the loop.
    seedRandom(50001);
    bool sawTop = false;
    for (int i = 1; i < 35000; ++i) {
        const double r = randomUnit();
        sawTop = sawTop || r == 1.0;
        const int k = dustMapIndex(r);
        ASSERT_GE(k, 0);
        ASSERT_LE(k, 2);
    }
    // Without this the loop could pass without ever meeting the edge value it is meant to cover.
    EXPECT_TRUE(sawTop);
}

TEST(Composition, PixelationAndSliceReveal) {
    // Pixelation is a weight that reaches 2, not a fraction. The reveal drops by 0.19 per unit
    // after 175, so 178 gives 0.43 and 181 is held at 0.
    struct Case {
        double s, pixelation, reveal;
    } cases[] = {
        {60, 0, 0}, {65, 0, 0.5}, {175, 0, 1}, {178, 0, 1 - 0.57}, {181, 0, 0},
        {183, 0.5, 0.5}, {190, 2, 1}, {205, 1.5, 1}, {211, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(timeline::pixelationWeight(c.s), c.pixelation, 1e-9) << "S = " << c.s;
        EXPECT_NEAR(timeline::sliceReveal(c.s), c.reveal, 1e-9) << "S = " << c.s;
    }
}

}  // namespace
