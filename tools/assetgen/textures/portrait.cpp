// The face: a sculpted, eyes-closed mask modelled as a height field and lit like a relief,
// with engraved contour lines that follow its shape.

#include <cmath>

#include "common/rng.h"
#include "textures/designs.h"

namespace {

double bump(double x, double y, double cx, double cy, double rx, double ry) {
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return std::exp(-(dx * dx + dy * dy));
}

// Height of the face at (x, y), y up, both in -1..1; negative outside the head.
double faceHeight(double x, double y) {
    const double ax = x / 0.6, ay = (y - 0.02) / 0.86;
    const double inside = 1 - ax * ax - ay * ay;
    if (inside <= 0) return -1;
    double h = std::sqrt(inside) * 0.55;
    h += 0.05 * bump(x, y, 0, 0.23, 0.38, 0.06);                        // brow
    h -= 0.08 * (bump(x, y, -0.21, 0.11, 0.12, 0.07) + bump(x, y, 0.21, 0.11, 0.12, 0.07));   // sockets
    h += 0.05 * (bump(x, y, -0.21, 0.1, 0.08, 0.045) + bump(x, y, 0.21, 0.1, 0.08, 0.045));   // lids
    const double ridge = std::exp(-std::pow(x / 0.055, 2)) * smoothstep(0.2, 0.05, y) * smoothstep(-0.22, -0.12, y);
    h += 0.14 * ridge;                                                  // nose bridge
    h += 0.07 * bump(x, y, 0, -0.17, 0.07, 0.05);                       // nose tip
    h -= 0.03 * (bump(x, y, -0.055, -0.22, 0.03, 0.02) + bump(x, y, 0.055, -0.22, 0.03, 0.02));
    h += 0.05 * (bump(x, y, -0.33, -0.06, 0.13, 0.12) + bump(x, y, 0.33, -0.06, 0.13, 0.12)); // cheeks
    h += 0.045 * bump(x, y, 0, -0.355, 0.16, 0.028);                    // upper lip
    h += 0.055 * bump(x, y, 0, -0.43, 0.13, 0.032);                     // lower lip
    h -= 0.03 * bump(x, y, 0, -0.395, 0.15, 0.01);                      // mouth line
    h += 0.05 * bump(x, y, 0, -0.67, 0.16, 0.08);                       // chin
    return h;
}

struct Relief {
    double height;
    double nx, ny, nz;   // surface normal
    bool inside;
};

Relief sample(double x, double y) {
    const double e = 0.004;
    const double h = faceHeight(x, y);
    if (h < 0) return {0, 0, 0, 1, false};
    const double hx = (faceHeight(x + e, y) - faceHeight(x - e, y)) / (2 * e);
    const double hy = (faceHeight(x, y + e) - faceHeight(x, y - e)) / (2 * e);
    const double len = std::sqrt(hx * hx + hy * hy + 1);
    return {h, -hx / len, -hy / len, 1 / len, true};
}

// Paints the face; `glow` turns it into light: rim and contours bright, the skin dark.
Image paintFace(bool glow) {
    Image image(256, 256);
    const int supersample = 2;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            Rgb sum;
            for (int sy = 0; sy < supersample; ++sy)
                for (int sx = 0; sx < supersample; ++sx) {
                    const double fx = ((x + (sx + 0.5) / supersample) / image.width) * 2 - 1;
                    const double fy = 1 - ((y + (sy + 0.5) / supersample) / image.height) * 2;
                    const Relief r = sample(fx * 1.08, fy * 1.08);
                    if (!r.inside) continue;
                    // Key light from the upper left, a cool fill, a rim from behind.
                    const double key = std::max(0.0, -0.5 * r.nx + 0.55 * r.ny + 0.67 * r.nz);
                    const double fill = std::max(0.0, 0.6 * r.nx - 0.2 * r.ny + 0.77 * r.nz);
                    const double rim = std::pow(1 - r.nz, 2.2);
                    const double contour = std::pow(std::abs(std::sin(r.height * 80)), 60);
                    const double edge = smoothstep(0.0, 0.05, r.height);
                    Rgb c;
                    if (glow)
                        c = Rgb{0.55, 0.9, 1.0} * (1.3 * rim + 0.55 * contour) + Rgb{0.9, 0.8, 1.0} * (0.12 * key);
                    else
                        c = Rgb{0.92, 0.86, 0.8} * (0.78 * std::pow(key, 1.3)) + Rgb{0.45, 0.55, 0.7} * (0.25 * fill) +
                            Rgb{0.6, 0.7, 0.8} * (0.3 * rim) + Rgb{1, 1, 1} * (0.12 * contour);
                    sum = sum + c * edge;
                }
            image.at(x, y) = sum * (1.0 / (supersample * supersample));
        }
    // Fine grain like a print, and no light left at the square's edges.
    Rng rng(glow ? 5 : 4);
    for (Rgb& p : image.pixels) p = p * (0.94 + 0.06 * rng.uniform());
    vignetteToBlack(image, 0.86, 0.99);
    return image;
}

}  // namespace

Image designFace() { return paintFace(false); }
Image designFaceGlow() { return paintFace(true); }
