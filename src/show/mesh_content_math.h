#pragma once
// The arithmetic of the mesh scenes that is easy to get wrong: which twirl vertices grow a
// spike and how far, how far the sphere shells part, where each flying star is and how fast it
// turns, and the view the late twirl pass is drawn from. The blocks and the tests share it.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "show/scene_timeline.h"
#include "toolkit/geometry.h"
#include "toolkit/render_passes.h"

namespace content {

// Spikes j = 0, 1, 2, ... grow while 36 j < vertexCount - 40, each at vertex 36 j + 35: none up
// to 40 vertices, one (at vertex 35) from 41 to 76, and never a vertex past the list's end.
inline int spikeCount(int vertexCount) { return vertexCount > 40 ? (vertexCount - 40 + 35) / 36 : 0; }
inline int spikeVertex(int j) { return 36 * j + 35; }

// How far the spike at vertex v has grown at S: it starts at cue 2, later vertices later.
inline double spikeLength(double s, int v) {
    return std::max(0.0, 0.43 * ((s - timeline::cueTimes[1]) - 0.001 * v));
}

// The outer shell's height at S (the inner one sits at minus it): together until S = 60, then
// parting as the cube of 0.23 (S - 60).
inline double shellOffset(double s) { return std::pow(-0.23 * timeline::clamp(s - 60, 0, 100), 3); }

// How far the star flight has come: scene seconds since S = 139, never negative.
inline double starFlightProgress(double s) { return std::max(0.0, s - 139); }

// The stars are drawn while S < 166 and they have come a little way (S just above 139.04).
inline bool starFlightVisible(double s) { return s < 166 && 0.25 * starFlightProgress(s) > 0.01; }

constexpr int flyingStarCount = 18;

// Degrees star k (1 to 18) has turned at S: (5 + k / 10) 10 S, k / 10 in whole numbers, so the
// first nine turn at 50 degrees per scene second and the rest at 60.
inline double flyingStarAngle(int k, double s) { return (5 + k / 10) * 10 * s; }

// Where star k is at S: a row 5 units apart that moves in +x at 6.25 units per scene second.
inline Vec3Record flyingStarPosition(int k, double s) {
    const int i = 5 * (k - 1);
    return makeVec3(i - 25 * (5 - 0.25 * starFlightProgress(s)), 5 * std::sin(1.9 * k), 9 * std::sin(2.1 * k));
}

// The stars' size: none before cue 6, full (1.95) two scene seconds after it.
inline double flyingStarScale(double s) { return 1.95 * timeline::clamp(0.5 * (s - timeline::cueTimes[5]), 0, 1); }

// The view of the late twirl pass: where the sun camera ends its swing, sliding towards -x.
inline CameraView lateTwirlView(double s) {
    const double p = timeline::clamp(0.6 * (s - timeline::cueTimes[5]), 0, 100) - 2;
    const double pi = std::numbers::pi;
    return {makeVec3(4 * std::sin(pi) - p, 0, 10 * std::cos(pi)), makeVec3(-p, 0, 0), makeVec3(0, 1, 0)};
}

}  // namespace content
