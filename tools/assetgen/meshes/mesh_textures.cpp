#include "meshes/mesh_textures.h"

#include <cmath>

#include "common/rng.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int size = 256;

Image paint(double (*field)(double u, double v), Rgb low, Rgb high) {
    Image image(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) image.at(x, y) = mix(low, high, clamp01(field((x + 0.5) / size, (y + 0.5) / size)));
    return image;
}

// Fine plates, 24 round and 12 from pole to pole, with thin seams between them, a rivet in
// each corner and a faint brushed grain, so the shell reads as smooth metal, not as tiles.
double panelField(double u, double v) {
    const double cu = u * 24 - std::floor(u * 24), cv = v * 12 - std::floor(v * 12);
    const double groove = 0.55 + 0.45 * smoothstep(0.0, 0.05, std::min(std::min(cu, 1 - cu), std::min(cv, 1 - cv)));
    const double rivet = std::exp(-(std::pow(cu - 0.12, 2) + std::pow(cv - 0.12, 2)) / 0.002);
    const double plate = 0.78 + 0.12 * hashUnit(int(u * 24), int(v * 12), 11);
    const double brushed = 0.94 + 0.06 * periodicNoise(u * 128, v * 4, 128, 12);
    return groove * plate * brushed + 0.2 * rivet;
}

// Stripes that wind along the tube, with a slow swell.
double skinField(double u, double v) {
    const double wave = std::sin(2 * pi * (v * 4 + u * 2)) * 0.5 + 0.5;
    return 0.25 + 0.6 * std::pow(wave, 3) + 0.15 * periodicNoise(u * 16, v * 16, 16, 21);
}

// Cells: distance to the nearest of a few scattered seeds on a wrapping grid.
double cellField(double u, double v) {
    const int cells = 6;
    const double gu = u * cells, gv = v * cells;
    double nearest = 10;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int cx = int(std::floor(gu)) + dx, cy = int(std::floor(gv)) + dy;
            const int wx = (cx % cells + cells) % cells, wy = (cy % cells + cells) % cells;
            const double sx = cx + hashUnit(wx, wy, 31), sy = cy + hashUnit(wx, wy, 32);
            nearest = std::min(nearest, std::hypot(gu - sx, gv - sy));
        }
    return 1 - smoothstep(0.0, 0.75, nearest);
}

double starField(double u, double v) {
    return 0.5 + 0.5 * std::sin(2 * pi * 10 * v) * std::sin(2 * pi * 5 * u) * (0.6 + 0.4 * periodicNoise(u * 8, v * 8, 8, 41));
}

}  // namespace

Image panelColour() { return paint(panelField, {0.1, 0.12, 0.16}, {0.78, 0.84, 0.95}); }
Image panelHeight() { return paint(panelField, {0, 0, 0}, {1, 1, 1}); }
Image skinColour() { return paint(skinField, {0.5, 0.56, 0.68}, {1.0, 0.9, 0.7}); }
Image skinHeight() { return paint(skinField, {0, 0, 0}, {1, 1, 1}); }
Image cellColour() { return paint(cellField, {0.05, 0.15, 0.2}, {0.6, 1.0, 0.85}); }
Image cellHeight() { return paint(cellField, {0, 0, 0}, {1, 1, 1}); }
Image starColour() { return paint(starField, {0.9, 0.55, 0.3}, {1.0, 0.95, 0.8}); }
Image starHeight() { return paint(starField, {0, 0, 0}, {1, 1, 1}); }

Image starAlpha() {
    // Opaque near the poles of the mapping, translucent in bands towards the middle.
    Image image(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double v = (y + 0.5) / size;
            const double a = 0.55 + 0.45 * std::abs(std::cos(pi * v * 3)) * (0.8 + 0.2 * periodicNoise(x / 32.0, y / 32.0, 8, 51));
            image.at(x, y) = Rgb{a, a, a};
        }
    return image;
}
