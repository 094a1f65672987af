#pragma once
// The pure functions of the scene's timeline: the time-warp of the frame step, the clocks it
// drives, and the cue-driven values that depend only on scene time S and phase. The scene,
// zenthar-inspect's schedule and the tests all use these, so a cue found with the tool is the
// cue the show draws.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "toolkit/render_passes.h"

namespace timeline {

constexpr double cueTimes[6] = {75.25, 88, 106, 122, 133, 145};
constexpr double phaseRate = 0.2825;    // phase per second of effective time
constexpr double sceneRate = 1.13;      // scene seconds per second of effective time
constexpr double startSceneTime = -4.0;
constexpr double startPhase = -1.0;

inline double clamp(double x, double lo, double hi) { return std::min(std::max(x, lo), hi); }

// The four factors of the time-warp at raw clock R, applied to the step in this order.
struct WarpFactors {
    double w1, w2, w3, w4;
};
inline WarpFactors warpFactors(double rawClock) {
    return {0.7 + clamp(0.1 * (rawClock - 21), 0, 0.3), 1 + clamp(0.1 * (rawClock - 137), 0, 0.05),
            1 + clamp(0.12 * (rawClock - 171), 0, 0.19), 1 + clamp(0.18 * (rawClock - 150), 0, 0.175)};
}

// The scene's clocks; the scene keeps them as its own members and passes them in here.
struct ClockRefs {
    double& rawClock;
    double& phase;
    double& sceneTime;
    double& frameStep;
};

// Adds the raw step to the raw clock, rescales the step (rounding after each product) and
// advances phase and scene time by it; the rescaled step becomes the frame step.
inline void advanceClocks(ClockRefs clocks, double step) {
    clocks.rawClock += step;
    const WarpFactors w = warpFactors(clocks.rawClock);
    step *= w.w1;
    step *= w.w2;
    step *= w.w3;
    step *= w.w4;
    clocks.phase += phaseRate * step;
    clocks.sceneTime += sceneRate * step;
    clocks.frameStep = step;
}

// The dip of the opening: a grey quad multiplied over the frame, darkening it along a sine over
// scene times 5 to 9, black at 7. Returns the grey; from 0.99 up the quad is not drawn.
inline double dipGrey(double s) {
    const double k = clamp(0.25 * (s + 2 - 7), 0, 1);
    const double v = clamp(std::sin(std::numbers::pi * k), 0, 1);
    return 1 - v;
}
inline bool dipIsDrawn(double grey) { return grey < 0.99; }

// Degrees added to the 75-degree field of view of the offscreen picture. All tests strict.
inline double fovOffsetAt(double s) {
    double f = 0;
    if (s > 8) f = 75 / (1 + 0.5 * (s - 8));
    if (s > 55 && s < 75.25) f += 2 * (s - 55);
    if (s > 97) f += 26 * clamp(0.05 * (s - 97), 0, 1);
    if (s > 163) f -= 26 * clamp(0.15 * (s - 163), 0, 1);
    return f;
}

// Which row of the camera table applies: the last row whose condition holds.
enum class CameraRow { orbit, cue1, cue2, cue3, opening };
inline CameraRow cameraRowAt(double s) {
    CameraRow row = CameraRow::orbit;
    if (s > cueTimes[0]) row = CameraRow::cue1;
    if (s > cueTimes[1]) row = CameraRow::cue2;
    if (s > cueTimes[2]) row = CameraRow::cue3;
    if (s < 7) row = CameraRow::opening;
    return row;
}

inline CameraView cameraAt(double s, double phase) {
    const double p = phase;
    switch (cameraRowAt(s)) {
    case CameraRow::orbit:
        return {makeVec3(2.2 * std::cos(0.3 * p), 1.1, 2.2 * std::sin(0.3 * p)),
                makeVec3(4.1 * std::sin(0.5 * p), 0, 4.1 * std::sin(0.5 * p)), makeVec3(0, 1, 0)};
    case CameraRow::cue1:
        return {makeVec3(2 * std::cos(-1.4 * p), -0.2 * (s - cueTimes[0]), 2 * std::sin(-1.4 * p)),
                makeVec3(0, 0, 0), makeVec3(0, 1, 0)};
    case CameraRow::cue2:
        return {makeVec3(3 * std::cos(-0.98 * p), 4.6 * std::sin(-0.88 * p), 5 - 0.3 * (s - cueTimes[1])),
                makeVec3(2 * std::sin(0.34 * p), 0, 2 * std::sin(0.5 * p)), makeVec3(0, 0, 1)};
    case CameraRow::cue3: {
        const double k = 1 + 0.13 * (s - cueTimes[2]);
        // The orbit's z follows scene time, not phase, so it is not a circle.
        return {makeVec3(k * std::cos(0.34 * p), k - 0.9, k * std::sin(0.34 * s)),
                makeVec3(0.4 * std::sin(1.74 * p), 0.4 * std::sin(2 * p), 0.4 * std::sin(1.45 * p)),
                makeVec3(0, 1, clamp(0.2 * (s + 10 - cueTimes[2]), 0, 1))};
    }
    case CameraRow::opening:
        break;
    }
    return {makeVec3(0, 0, 0), makeVec3(3 * std::sin(0.3 * p), 0, 3 * std::cos(0.3 * p)), makeVec3(0, 1, 0)};
}

inline CameraView lightAt(double phase) {
    return {makeVec3(13 * std::cos(1.3 * phase), 5 * std::sin(phase), 13 * std::cos(1.3 * phase)),
            makeVec3(0, 0, 0), makeVec3(0, 1, 0.1)};
}

// Pixelation weight of the slices: rises from S = 181, falls back from S = 203.
inline double pixelationWeight(double s) {
    return clamp(0.25 * (s - 181), 0, 2) - clamp(0.25 * (s - 203), 0, 2);
}

// How many of the 320 slice rows (as a fraction) are drawn through the pixelation program.
inline double sliceReveal(double s) {
    return clamp(0.1 * (s - 60), 0, 1) - clamp(0.19 * (s - 175), 0, 1) + clamp(0.25 * (s - 181), 0, 1) -
           clamp(0.25 * (s - 207), 0, 1);
}

}  // namespace timeline
