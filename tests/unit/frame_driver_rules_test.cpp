// The arithmetic of the frame driver that is easy to get subtly wrong: cursor mappings, the end
// of the show, the Esc fade, part jumps, the resolution mode, window sizes and both clocks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "runtime/frame_clock.h"
#include "runtime/frame_driver.h"
#include "runtime/run_options.h"
#include "shell/show_window.h"

namespace {

// The expected values fix two linear maps around the centre of the view. In a window the centre is
// (400, 300) and half the width or height is worth 5, so x = 800 gives (800 - 400) / 80 = 5. In
// fullscreen the centre is (320, 240) and half the size is worth 9, so x = 400 gives 80 * 9 / 320
// = 2.25. Neither map clamps: x = -100 gives -500 / 80 = -6.25.
TEST(CursorMapping, WindowedAndFullscreenCentresAndScales) {
    struct Case {
        int x, y;
        bool fullscreen;
        double expectedX, expectedY;
    };
    const Case cases[] = {
        {400, 300, false, 0.0, 0.0},
        {800, 600, false, 5.0, 5.0},
        {0, 0, false, -5.0, -5.0},
        {320, 240, true, 0.0, 0.0},
        {400, 300, true, 2.25, 2.25},
        {0, 0, true, -9.0, -9.0},
        {-100, 1000, false, -6.25, 700 * (1.0 / 60.0)},   // cursor off the window still maps
    };
    for (const Case& c : cases) {
        const PointerPosition p = mapCursor(c.x, c.y, c.fullscreen);
        EXPECT_DOUBLE_EQ(p.x, c.expectedX) << c.x << "," << c.y << " fullscreen " << c.fullscreen;
        EXPECT_DOUBLE_EQ(p.y, c.expectedY) << c.x << "," << c.y << " fullscreen " << c.fullscreen;
    }
}

// The end is a strict "later than" against a float widened to double. A time equal to the constant
// still belongs to the show, and 202.80000306 is just past it. Turning the constant into a double
// would move the end below the float and change the last frame.
TEST(EndOfShow, ComparesAgainstTheSinglePrecisionConstant) {
    EXPECT_EQ(double(showEndTime), 202.8000030517578);
    EXPECT_FALSE(showHasEnded(202.8));                  // the double 202.8 lies below the float
    EXPECT_FALSE(showHasEnded(202.8000030517578));
    EXPECT_TRUE(showHasEnded(202.80000306));
    EXPECT_TRUE(showHasEnded(209.0));
    EXPECT_FALSE(showHasEnded(-1.0));
}

// The factor is the elapsed time times 100.8, held between 0 and 1, and the volume is 255 - 255 *
// factor cut to a whole number. At 0.005 s that is 0.504, then 126.48, then 126. Silence is
// therefore reached slightly before completion, so volume 0 must not be used as the sign that the
// fade is over.
TEST(EscFade, FactorVolumeAndCompletion) {
    struct Case {
        double elapsed;
        double factor;
        int volume;
        bool complete;
    };
    const Case cases[] = {
        {-1.0, 0.0, 255, false},            // a start time ahead of the clock clamps to 0
        {0.0, 0.0, 255, false},
        {0.005, 0.504, 126, false},         // 255 - 128.52 truncates to 126
        {1.0 / 100.8, 1.0, 0, true},
        {0.0099, 0.99792, 0, false},        // 255 - 254.47 truncates to 0, the fade goes on
        {10.0, 1.0, 0, true},
    };
    for (const Case& c : cases) {
        // A start at 50 instead of 0 shows that only the difference of the two times counts. The
        // subtraction rounds a little, hence the tolerance on the factor.
        const double factor = fadeFactor(50.0 + c.elapsed, 50.0);
        EXPECT_NEAR(factor, c.factor, 1e-9) << c.elapsed;
        EXPECT_EQ(fadeVolume(factor), c.volume) << c.elapsed;
        EXPECT_EQ(fadeIsComplete(factor), c.complete) << c.elapsed;
    }
    // The completion threshold is the float 0.999, slightly above the double 0.999.
    EXPECT_FALSE(fadeIsComplete(0.999));
    // Equality with the threshold does not complete the fade; the factor has to exceed it.
    EXPECT_FALSE(fadeIsComplete(double(0.999f)));
    EXPECT_TRUE(fadeIsComplete(0.99900002));
}

// Parts 1 to 5 have fixed times, and any other number tried here returns the current time
// unchanged, so it means no jump. Parts 4 and 5 lie beyond the end at about 202.8 s, so jumping
// there satisfies the end test at once.
TEST(StartPart, JumpTable) {
    struct Case {
        int part;
        double expected;
    };
    const double now = 0.0166;
    const Case cases[] = {
        {-4, now}, {-1, now}, {0, now}, {1, 32.2}, {2, 74.1}, {3, 130.0}, {4, 209.0}, {5, 296.88}, {6, now}, {1000, now},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(partJumpTime(c.part, now), c.expected) << c.part;
    EXPECT_TRUE(showHasEnded(partJumpTime(4, now)));
    EXPECT_TRUE(showHasEnded(partJumpTime(5, now)));
    EXPECT_FALSE(showHasEnded(partJumpTime(3, now)));
}

TEST(RunOptionsRules, ResolutionModeAndWindowSize) {
    struct Case {
        bool mode640, mode320;
        int resolutionMode;
        int width, height;
    };
    const Case cases[] = {
        {false, false, 2, 800, 600},
        {true, false, 1, 640, 480},
        {false, true, 3, 320, 240},
        {true, true, 3, 320, 240},   // mode320 wins
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.mode640 = c.mode640;
        options.mode320 = c.mode320;
        EXPECT_EQ(resolutionModeFor(options), c.resolutionMode);
        EXPECT_EQ(windowSizeFor(options).width, c.width);
        EXPECT_EQ(windowSizeFor(options).height, c.height);
    }
}

// The default start part of -4 is one of the numbers that the jump table leaves at the current
// time, so a plain run starts without a jump.
TEST(RunOptionsRules, FixedDefaults) {
    const RunOptions options;
    EXPECT_TRUE(options.fullscreen);
    EXPECT_TRUE(options.musicEnabled);
    EXPECT_FALSE(options.mode640);
    EXPECT_FALSE(options.mode320);
    EXPECT_FALSE(options.brightenPass);
    EXPECT_FALSE(options.timingLog);
    EXPECT_EQ(options.startPart, -4);
    EXPECT_FALSE(options.captureMode());
}

TEST(PrecisionTimer, AccumulatesCountsOverFrequency) {
    PrecisionTimer timer;
    // Setting the last count by hand makes the first reading a step of zero. Each reading adds
    // (count - lastCount) / frequency to a running total and then stores the count, so the total
    // goes 0, 1.5, 1.5, 2.0.
    timer.lastCount = 1000;
    EXPECT_DOUBLE_EQ(timer.readAt(1000, 1000000), 0.0);
    EXPECT_DOUBLE_EQ(timer.readAt(1500000 + 1000, 1000000), 1.5);
    EXPECT_DOUBLE_EQ(timer.readAt(1500000 + 1000, 1000000), 1.5);   // no counts, no time
    EXPECT_DOUBLE_EQ(timer.readAt(2000000 + 1000, 1000000), 2.0);
    EXPECT_EQ(timer.lastCount, 2001000u);
}

TEST(PrecisionTimer, LargeCountersKeepNanosecondSteps) {
    // Counters near 2^63 (ns since boot on a long-running machine) must not lose the step to
    // floating-point rounding of the absolute values.
    const std::uint64_t start = (std::uint64_t(1) << 62) + 12345;
    // Doubles at this size are 1024 apart, so the counts have to be subtracted as integers before
    // conversion. Otherwise the single extra count in the second reading would vanish.
    PrecisionTimer timer;
    timer.lastCount = start;
    EXPECT_DOUBLE_EQ(timer.readAt(start + 16666667, 1000000000), 0.016666667);
    EXPECT_DOUBLE_EQ(timer.readAt(start + 16666667 + 1, 1000000000), 0.016666668);
}

TEST(PrecisionTimer, BackwardsCounterGivesANegativeStepThatTheDriverClamps) {
    PrecisionTimer timer;
    timer.lastCount = 5000;
    // The unsigned difference 4000 - 5000 wraps, so it must be read as signed to give -1000 / 1000
    // = -1. Taken as unsigned it would be a huge jump forward.
    EXPECT_DOUBLE_EQ(timer.readAt(4000, 1000), -1.0);
}

TEST(FixedStepClock, FrameKIsAtExactlyKOverFps) {
    FixedStepClock clock{60};
    EXPECT_DOUBLE_EQ(clock.step(), 1.0 / 60.0);
    double time = 0.0;
    for (int k = 1; k <= 12168; ++k) time = clock.advance();
    // Exact equality holds when the time is computed from the frame count; adding 1/60 over and
    // over would gather rounding error. Frame 12168 falls on the double 202.8, just under the
    // float end time, so it is still shown and the next one ends the show.
    EXPECT_EQ(time, 12168.0 / 60.0);   // no accumulated drift
    EXPECT_FALSE(showHasEnded(time));
    EXPECT_TRUE(showHasEnded(clock.advance()));

    FixedStepClock tens{10};
    for (int k = 1; k <= 2028; ++k) time = tens.advance();
    EXPECT_FALSE(showHasEnded(time));   // 2028 frames at 10 fps
    EXPECT_TRUE(showHasEnded(tens.advance()));
}

TEST(FixedStepClock, RebaseCountsOnFromAPartJump) {
    FixedStepClock clock{10};
    clock.advance();
    // Rebasing also restarts the frame count. The step taken before it must not be counted, or the
    // next time would be 32.4 instead of 32.3.
    clock.rebase(32.2);
    EXPECT_DOUBLE_EQ(clock.advance(), 32.3);
    EXPECT_DOUBLE_EQ(clock.advance(), 32.4);
}

// A zero or tiny step is raised to the float 1e-5 before dividing, which avoids a division by zero
// and caps the logged rate at just over 100000.
TEST(TimingLogRate, FloorsTheStepAtTheFloat1e5) {
    EXPECT_DOUBLE_EQ(loggedFrameRate(0.02), 50.0);
    EXPECT_DOUBLE_EQ(loggedFrameRate(0.0), 1.0 / 9.999999747378752e-06);
    EXPECT_DOUBLE_EQ(loggedFrameRate(1e-9), 1.0 / 9.999999747378752e-06);
}

}  // namespace
