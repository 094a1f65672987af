#pragma once
// The dust field: a cloud of glowing points drawn by the chaos game of three slowly turning
// affine maps, the last thing of every scene image.

#include <algorithm>
#include <cmath>

#include "toolkit/geometry.h"

struct RenderContext;

constexpr int dustAngleCount = 18;

struct DustField {
    Matrix4 matrices[3];
    Vec3Record vectors[3];
    double angles[dustAngleCount] = {};
    int count = 0;
    double scale = 0.0;
    double rate = 0.0;
    bool started = false;   // this frame's cloud is being computed (startDustField)
};

// The field's parameters and its 18 start angles, drawn from the shared generator as it stands.
void initDustField(DustField& field);

// Turns each of the 18 map angles at its own fixed rate (times the frame step); the rates
// reverse and slow after scene time 200. Drawing and rehearsal frames both call it.
void driftDustAngles(DustField& field, double frameStep, double sceneTime);
// The same drift, leaving the shared generator alone: returns the state driftDustAngles would
// leave it in, for a field rehearsed on a thread of its own.
unsigned int driftDustAnglesAside(DustField& field, double frameStep, double sceneTime);

// The frame's clocks and the glow sprite's texture index, as the field draws them.
struct DustFrame {
    double sceneTime = 0.0;
    double phase = 0.0;
    double frameStep = 0.0;
    int glowTexture = 0;
};

// Drifts the angles, rebuilds the three maps and starts computing the frame's cloud on a thread
// of its own, so that it is ready by the time the dust is drawn. Leaves the shared generator as
// it is.
void startDustField(DustField& field, const DustFrame& frame);

// Plots the cloud into the current target (starting it first unless startDustField has), and
// leaves the shared generator where the chaos game leaves it.
void drawDustField(RenderContext& context, DustField& field, const DustFrame& frame);

// The colour (red, green, blue) of a glow on a point the chaos game put through map k (0, 1
// or 2).
inline void dustGlowColour(int k, float* colour) {
    colour[0] = float((0.05 * k + 0.08) * 0.15);
    colour[1] = float(0.02);
    colour[2] = float(0.026);
}

// The glows are drawn in the glow texture's colours times their own, added into 8-bit
// channels, so a texel adds a level only where it reaches half a level at the glow colour;
// outside the middle 0.84 of its width and height the glow texture adds nothing (held by a
// test on the texture file), and each glow is drawn as that middle square only.
constexpr double dustGlowTextureSpan = 0.84;

// The map the chaos game takes for a random value r in [0, 1]: trunc(3 r), with r = 1 (a draw
// of 32767) kept on the last map.
inline int dustMapIndex(double r) {
    const int k = static_cast<int>(3 * r);
    return k > 2 ? 2 : k;
}

namespace dustrules {
inline double clamp(double x, double lo, double hi) { return std::min(std::max(x, lo), hi); }
}  // namespace dustrules

// The share F of the field's points drawn at scene time S.
inline double dustAmount(double s) {
    using dustrules::clamp;
    return clamp(0.12 * (s - 8), 0, 1) - clamp(0.12 * (s - 60), 0, 1) + clamp(0.12 * (s - 133), 0, 1) -
           clamp(0.05 * (s - 174), 0, 1) + clamp(0.12 * (s - 202), 0, 1);
}

// The field's pink tint c.
inline double dustTint(double s) {
    using dustrules::clamp;
    return clamp(0.2 * (s - 49), 0, 1) - clamp(0.2 * (s - 65), 0, 1) + 1.3 * clamp(0.2 * (s - 167), 0, 1);
}

// Points the chaos game plots for a particle count and an amount: i = 1, 2, ... while
// i < count * amount, compared as real numbers.
inline int dustPointCount(int count, double amount) {
    const double limit = count * amount;
    if (!(limit > 1)) return 0;
    const double last = std::ceil(limit) - 1;   // the largest integer strictly below limit
    return static_cast<int>(last);
}
