#include "music/show_timing.h"

#include <algorithm>
#include <iterator>

namespace {

double clamp(double x, double lo, double hi) { return std::min(hi, std::max(lo, x)); }

// The scene clock's rate at raw (show) time r: the product of the four warp factors
// times the 1.13 scene seconds per effective second.
double sceneRate(double r) {
    const double w1 = 0.7 + clamp(0.1 * (r - 21), 0, 0.3);
    const double w2 = 1 + clamp(0.1 * (r - 137), 0, 0.05);
    const double w3 = 1 + clamp(0.12 * (r - 171), 0, 0.19);
    const double w4 = 1 + clamp(0.18 * (r - 150), 0, 0.175);
    return 1.13 * w1 * w2 * w3 * w4;
}

}  // namespace

double showTimeAtScene(double sceneTime) {
    // Integrate in small steps from the start (scene time -4 at show time 0), then
    // interpolate inside the last step.
    const double step = 1.0 / 2000;
    double r = 0, s = -4;
    while (s < sceneTime && r < 400) {
        const double next = s + sceneRate(r + step) * step;
        if (next >= sceneTime) return r + step * (sceneTime - s) / (next - s);
        s = next;
        r += step;
    }
    return r;
}

const Cue musicCues[] = {
    {"bars open", 1},        {"opening", 8},         {"faces", 21},          {"faces fade", 39.18},
    {"slices reveal", 60},
    {"cue 1", 75.25},        {"cue 2", 88},          {"cue 3", 106},         {"flash", 113.1},
    {"cue 4", 122},          {"cue 5", 133},         {"faces again", 134},   {"cue 6, sun", 145},
    {"first fade", 175},     {"return", 181},        {"closing", 215},       {"closing wipe", 230},
};
const int musicCueCount = int(std::size(musicCues));
