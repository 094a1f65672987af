#pragma once
// The pure arithmetic of the content blocks that is easy to get wrong: the frame built from a
// direction, the tangle's strand count and warm colour, the spark loop's bound, the face factor,
// the drawn spans of the light lines and the sun's disc table. The blocks and the tests share it.

#include <array>
#include <cmath>
#include <numbers>

#include "show/scene_timeline.h"
#include "toolkit/geometry.h"

namespace content {

// An orthonormal frame whose third axis lies along the direction it was built from.
struct AxisFrame {
    Vec3Record a, b, c;
};

// a = reference x d, b = a x d, c = a x b, normalised, then the same once more from b and c.
// A direction of (almost) zero length, or one along the reference, collapses every axis to the
// zero vector; what is built on the frame then shrinks to the origin without error.
inline AxisFrame axisFrame(const Vec3Record& direction, const Vec3Record& reference) {
    AxisFrame f;
    f.a = cross(reference, direction);
    f.b = cross(f.a, direction);
    f.c = cross(f.a, f.b);
    normalise(f.c);
    normalise(f.b);
    normalise(f.a);
    f.a = cross(f.b, f.c);
    f.b = cross(f.a, f.c);
    f.c = cross(f.a, f.b);
    normalise(f.c);
    normalise(f.b);
    normalise(f.a);
    return f;
}

// The frame most blocks use, built against the y axis.
inline AxisFrame randomFrame(const Vec3Record& direction) { return axisFrame(direction, makeVec3(0, 1, 0)); }

// How many strand pairs the tangle draws: 40 until S = 119, one fewer every eighth of a second
// after it, none once S passes 123.875.
inline int tangleCount(double s) { return static_cast<int>(std::trunc(40 - timeline::clamp(8 * (s - 119), 0, 40))); }

// The warm strand's colour for strand m of count (red grows with m / count, a real quotient).
inline std::array<double, 3> tangleWarmColour(double s, int m, int count) {
    const double a = timeline::clamp(s - 118, 0, 1);
    if (s < 7) return {1.5 * m * (1 - a) / count, 0.3 * (1 - a), 0.1 * (1 - a)};
    const double e = timeline::clamp(0.05 * (s - 11), 0, 1);
    return {0.6 * e * m * (1 - a) / count, 0.35 * e * (1 - a), 0.15 * e * (1 - a)};
}

// Sparks k = 0, 1, 2, ... are drawn while k < bound, compared as real numbers.
inline int sparksBelow(double bound) { return bound > 0 ? static_cast<int>(std::ceil(bound)) : 0; }

// The sparks' bound at S: all 2610 until S = 150, none from S = 151.
inline double sparkBound(double s) { return (1 - timeline::clamp(s - (timeline::cueTimes[5] + 5), 0, 1)) * 2610; }

// The face sequence's progress f: the first window's ramp up to and including S = 134, the
// second's after it. Both are kept in single precision.
inline double faceFactor(double s) {
    if (s > 134) return static_cast<float>(timeline::clamp(0.085 * (s - 134), 0, 1));
    return static_cast<float>(timeline::clamp(0.055 * (s - 21), 0, 1));
}

// The face brightness v for a factor f; at most 1, and nothing is drawn at 0.001 or below.
inline double faceBrightness(double f) { return 1.4 * std::pow(std::sin(std::numbers::pi * f), 3); }

// The stretch of a ribbon's sample indices that a light line draws.
struct Span {
    int first = 0;
    int end = 0;   // one past the last
};

// The sun's twenty lines: 80 of 150 samples, sliding along after S = 150, gone by S = 225.
inline Span sunLineSpan(double s) {
    const int start = static_cast<int>(std::trunc(2 * std::max(0.0, s - 150)));
    return {std::min(start, 150), std::min(start + 80, 150)};
}

// The late lines: 140 of 300 samples, sliding along after S = 166 and stopping at 250.
inline Span lateLineSpan(double s) {
    const int start = static_cast<int>(std::trunc(4 * std::max(0.0, s - 166)));
    return {std::min(start, 250), std::min(start + 140, 300)};
}

// One orbiting disc of the sun: where it is (z = 0), how far it turns and how large it is.
struct SunDisc {
    double x, y, angle, halfSize;
};
constexpr int sunDiscCount = 11;

inline std::array<SunDisc, sunDiscCount> sunDiscs(double s) {
    using timeline::clamp;
    const auto fall = [](double k) { return (1 - k) * (1 - k); };
    const double k1 = clamp(0.2 * (s - 176), 0, 1), k2 = clamp(0.13 * (s - 176), 0, 1);
    const double k3 = clamp(0.09 * (s - 173), 0, 1), k4 = clamp(0.3 * (s - 146), 0, 1);
    const double k5 = clamp(0.2 * (s - 147), 0, 1), k6 = clamp(0.2 * (s - 154), 0, 1);
    const double k7 = clamp(0.3 * (s - 151), 0, 1), k8 = clamp(0.1 * (s - 147), 0, 1);
    return {{
        {0, 4.3 + 5 * fall(k4), -20 * s, 2},
        {0, -4.3 - 5 * fall(k4), -20 * s, 2},
        {4.3 + 5.25 * fall(k5), 0, -20 * s, 2},
        {-4.3 - 3 * fall(k8), 0, -20 * s, 2},
        {-7.8, 0, 20 * s, 2 - 2 * fall(k6)},
        {-11.3, 0, -40 * s, 2 * fall(k3)},
        {-11.9, -2.88 - 3 * fall(k6) - 2 * (1 - fall(k1)), 40 * s, 1.1 * fall(k1)},
        {-11.9, 2.88 + 3 * fall(k6) + 2 * (1 - fall(k1)), 40 * s, 1.1 * fall(k1)},
        {-14.18, 0, 40 * s, 1.1 * fall(k2)},
        {-3.8, -2.88 - 3 * fall(k7), 40 * s, 1.1},
        {-3.8, 2.88 + 3 * fall(k7), 40 * s, 1.1},
    }};
}

}  // namespace content
