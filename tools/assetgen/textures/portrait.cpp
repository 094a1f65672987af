// The face: a sculpted, eyes-closed mask modelled as a height field and lit like a relief.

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
    // An egg: broad at the temples, narrowing to the jaw and chin.
    const double jaw = 1 - 0.3 * smoothstep(0.05, -0.8, y);
    const double ax = x / (0.56 * jaw), ay = (y - 0.03) / 0.84;
    const double inside = 1 - ax * ax - ay * ay;
    if (inside <= 0) return -1;
    double h = std::sqrt(inside) * 0.5;
    h += 0.07 * bump(x, y, 0, 0.25, 0.36, 0.06);                        // brow
    h -= 0.13 * (bump(x, y, -0.2, 0.12, 0.13, 0.08) + bump(x, y, 0.2, 0.12, 0.13, 0.08));   // sockets
    h += 0.05 * (bump(x, y, -0.2, 0.11, 0.085, 0.04) + bump(x, y, 0.2, 0.11, 0.085, 0.04));    // closed lids
    h -= 0.012 * (bump(x, y, -0.2, 0.095, 0.08, 0.006) + bump(x, y, 0.2, 0.095, 0.08, 0.006)); // lash lines
    const double ridge = std::exp(-std::pow(x / (0.045 + 0.05 * smoothstep(0.1, -0.16, y)), 2)) *
                         smoothstep(0.2, 0.08, y) * smoothstep(-0.24, -0.15, y);
    h += 0.12 * ridge * (0.6 + 0.4 * smoothstep(0.12, -0.15, y));         // nose, deepening to the tip
    h += 0.05 * bump(x, y, 0, -0.165, 0.055, 0.045);                    // tip
    h += 0.025 * (bump(x, y, -0.065, -0.19, 0.035, 0.03) + bump(x, y, 0.065, -0.19, 0.035, 0.03)); // wings
    h -= 0.04 * (bump(x, y, -0.045, -0.215, 0.02, 0.012) + bump(x, y, 0.045, -0.215, 0.02, 0.012)); // nostrils
    h += 0.045 * (bump(x, y, -0.3, -0.04, 0.12, 0.1) + bump(x, y, 0.3, -0.04, 0.12, 0.1));     // cheekbones
    h -= 0.02 * (bump(x, y, -0.28, -0.2, 0.08, 0.1) + bump(x, y, 0.28, -0.2, 0.08, 0.1));      // hollows
    // Lips: a bow on top, a fuller lower lip, a soft groove between and under them.
    const double bow = 0.012 * std::cos(x / 0.05);
    h += 0.04 * std::exp(-std::pow(x / 0.15, 2)) * std::exp(-std::pow((y + 0.33 - bow) / 0.024, 2));
    h += 0.05 * std::exp(-std::pow(x / 0.12, 2)) * std::exp(-std::pow((y + 0.405) / 0.03, 2));
    h -= 0.05 * std::exp(-std::pow(x / 0.16, 2)) * std::exp(-std::pow((y + 0.367) / 0.012, 2));
    h -= 0.015 * bump(x, y, 0, -0.47, 0.1, 0.02);
    h += 0.04 * bump(x, y, 0, -0.6, 0.13, 0.07);                        // chin
    return h;
}

struct Relief {
    double height;
    double nx, ny, nz;   // surface normal
    double cavity;       // 0 on open surfaces, towards 1 in eye sockets, nostrils, the mouth
    bool inside;
};

Relief sample(double x, double y) {
    const double e = 0.002;
    const double h = faceHeight(x, y);
    if (h < 0) return {0, 0, 0, 1, 0, false};
    const double hx = (faceHeight(x + e, y) - faceHeight(x - e, y)) / (2 * e);
    const double hy = (faceHeight(x, y + e) - faceHeight(x, y - e)) / (2 * e);
    const double len = std::sqrt(hx * hx + hy * hy + 1);
    // Cavities: how far the surface lies below the mean of a ring around it.
    const double r = 0.035;
    const double ring = (faceHeight(x + r, y) + faceHeight(x - r, y) + faceHeight(x, y + r) + faceHeight(x, y - r)) / 4;
    const double cavity = clamp01((ring - h) * 40);
    return {h, -hx / len, -hy / len, 1 / len, cavity, true};
}

// How bright the face itself should look, 0..1: a strong key light from the upper left,
// cavities (sockets, nostrils, the mouth) falling to black, bright rims where the surface
// turns away. Contrast is pushed hard, since the face is seen only through what it darkens.
double litFace(const Relief& r) {
    const double key = std::max(0.0, -0.45 * r.nx + 0.6 * r.ny + 0.66 * r.nz);
    const double rim = std::pow(1 - r.nz, 1.6);
    const double open = std::pow(1 - r.cavity, 3.0);
    const double lit = 0.03 + 1.0 * std::pow(key, 1.8) + 0.6 * rim;
    return clamp01(lit * open);
}

// face: the darkening mask. The show multiplies what lies behind it by one minus the texel,
// so the texel is the face's darkness: its lit skin clear, its cavities and the ground
// around the head dark, and black again towards the square's edges so no outline shows.
// face2: a soft halo with a bright ring, added over the middle of the face at two fifths of
// its size; it does not turn with the face, so it carries no features of its own.
Image paintFace(bool halo) {
    // Drawn nearly full screen, so twice the resolution of the other sprites.
    Image image(512, 512);
    const int supersample = 2;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            Rgb sum;
            for (int sy = 0; sy < supersample; ++sy)
                for (int sx = 0; sx < supersample; ++sx) {
                    const double fx = ((x + (sx + 0.5) / supersample) / image.width) * 2 - 1;
                    const double fy = 1 - ((y + (sy + 0.5) / supersample) / image.height) * 2;
                    const double d = std::sqrt(fx * fx + fy * fy);
                    if (halo) {
                        const double ring = std::exp(-std::pow((d - 0.62) / 0.07, 2));
                        const double glow = 0.45 * std::exp(-d * d / 0.18);
                        const double rays = 0.12 * std::pow(std::abs(std::cos(6 * std::atan2(fy, fx))), 8) *
                                            smoothstep(0.2, 0.5, d) * (1 - smoothstep(0.6, 0.9, d));
                        sum = sum + Rgb{0.75, 0.95, 1.0} * (ring + glow + rays);
                        continue;
                    }
                    const Relief r = sample(fx * 1.08, fy * 1.08);
                    const double ground = 0.72;   // the darkness around the head
                    double dark = ground;
                    if (r.inside) {
                        const double edge = smoothstep(0.0, 0.04, r.height);
                        dark = ground + (1 - litFace(r) - ground) * edge;
                    }
                    sum = sum + Rgb{dark, dark, dark};
                }
            image.at(x, y) = sum * (1.0 / (supersample * supersample));
        }
    // Fine grain like a print, and no light left at the square's edges.
    Rng rng(halo ? 5 : 4);
    for (Rgb& p : image.pixels) p = p * (0.96 + 0.04 * rng.uniform());
    vignetteToBlack(image, halo ? 0.8 : 0.9, 0.99);
    return image;
}

}  // namespace

Image designFace() { return paintFace(false); }
Image designFaceGlow() { return paintFace(true); }
