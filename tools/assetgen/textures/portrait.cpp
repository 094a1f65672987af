// The face: a sculpted mask modelled as a height field, lit like a relief and painted with
// the deep shadows that let it read through the show's glow.

#include <algorithm>
#include <cmath>

#include "common/rng.h"
#include "textures/designs.h"

namespace {

double bump(double x, double y, double cx, double cy, double rx, double ry) {
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return std::exp(-(dx * dx + dy * dy));
}

// 1 inside the ellipse's inner part, falling to 0 at its outline: a shadow with a soft edge.
double shadow(double x, double y, double cx, double cy, double rx, double ry, double core = 0.55) {
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return smoothstep(1.0, core, std::sqrt(dx * dx + dy * dy));
}

// Height of the face at (x, y), y up, both in -1..1; negative outside the head.
double faceHeight(double x, double y) {
    // An egg: broad at the temples, narrowing to the jaw and chin.
    const double jaw = 1 - 0.3 * smoothstep(0.05, -0.8, y);
    const double ax = x / (0.6 * jaw), ay = (y + 0.02) / 0.8;
    const double inside = 1 - ax * ax - ay * ay;
    if (inside <= 0) return -1;
    double h = std::sqrt(inside) * 0.5;
    h += 0.08 * bump(x, y, 0, 0.27, 0.4, 0.07);                                              // brow
    h -= 0.16 * (bump(x, y, -0.22, 0.1, 0.15, 0.1) + bump(x, y, 0.22, 0.1, 0.15, 0.1));      // sockets
    const double ridge = std::exp(-std::pow(x / (0.06 + 0.06 * smoothstep(0.1, -0.18, y)), 2)) *
                         smoothstep(0.2, 0.06, y) * smoothstep(-0.26, -0.16, y);
    h += 0.16 * ridge;                                                                        // nose
    h += 0.05 * bump(x, y, 0, -0.18, 0.08, 0.06);                                            // tip
    h += 0.06 * (bump(x, y, -0.34, -0.06, 0.13, 0.1) + bump(x, y, 0.34, -0.06, 0.13, 0.1));  // cheekbones
    h -= 0.04 * (bump(x, y, -0.3, -0.24, 0.1, 0.12) + bump(x, y, 0.3, -0.24, 0.1, 0.12));    // hollows
    h += 0.05 * std::exp(-std::pow(x / 0.2, 2)) * std::exp(-std::pow((y + 0.43) / 0.04, 2));  // lower lip
    h -= 0.08 * std::exp(-std::pow(x / 0.2, 2)) * std::exp(-std::pow((y + 0.36) / 0.03, 2));  // mouth
    h += 0.05 * bump(x, y, 0, -0.6, 0.15, 0.08);                                             // chin
    return h;
}

struct Relief {
    double height;
    double nx, ny, nz;   // surface normal
    bool inside;
};

Relief sample(double x, double y) {
    const double e = 0.002;
    const double h = faceHeight(x, y);
    if (h < 0) return {0, 0, 0, 1, false};
    const double hx = (faceHeight(x + e, y) - faceHeight(x - e, y)) / (2 * e);
    const double hy = (faceHeight(x, y + e) - faceHeight(x, y - e)) / (2 * e);
    const double len = std::sqrt(hx * hx + hy * hy + 1);
    return {h, -hx / len, -hy / len, 1 / len, true};
}

// How bright the face itself should look, 0..1. The show sees the face through glows that
// blur it to an eighth of the frame's resolution, so only large shapes survive: the skin is
// lit bright and even, and the features are painted as big, deep shadows (eye sockets, the
// shade under the nose, the mouth) with bright edges (brow, nose ridge, lower lip, cheekbones)
// next to them. The face turns, so every feature reads at any angle.
double litFace(const Relief& r, double x, double y) {
    const double key = std::max(0.0, -0.4 * r.nx + 0.55 * r.ny + 0.73 * r.nz);
    double lit = 0.75 + 0.25 * std::pow(key, 1.5);
    double dark = 0;
    for (const double side : {-1.0, 1.0}) {
        dark = std::max(dark, shadow(x, y, 0.26 * side, 0.11, 0.18, 0.15, 0.45));    // eye sockets
        dark = std::max(dark, 0.5 * shadow(x, y, 0.36 * side, -0.26, 0.12, 0.15));   // cheek hollows
        lit += 0.3 * bump(x, y, 0.25 * side, 0.31, 0.2, 0.045);                      // brow ridges
    }
    dark = std::max(dark, 0.7 * shadow(x, y, 0.1, -0.05, 0.07, 0.15));   // the shaded side of the nose
    dark = std::max(dark, shadow(x, y, 0.0, -0.19, 0.17, 0.075, 0.4));  // under the nose
    dark = std::max(dark, shadow(x, y, 0.0, -0.39, 0.27, 0.1, 0.4));    // the mouth
    const double rim = 0.5 * std::pow(1 - r.nz, 1.2);   // the outline turning away, caught by the light
    // Lit skin passes four fifths of the light behind it: the wash that lights it is near
    // the clipping point of the frame once the glows add it again.
    return 0.8 * clamp01((lit + rim) * (1 - dark));
}

// face: the darkening mask. The show multiplies what lies behind it by one minus the texel,
// so the texel is the face's darkness: its lit skin clear, its shadows and the ground
// around the head dark, and black again towards the square's edges so no outline shows.
// face2: a thin ring added over the middle of the face at two fifths of its size; it lies on
// the eyes and the mouth and does not turn with the face, so it stays faint and carries no
// features of its own.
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
                        const double ring = std::exp(-std::pow((d - 0.8) / 0.035, 2));
                        const double glow = 0.06 * std::exp(-d * d / 0.3);
                        sum = sum + Rgb{0.75, 0.95, 1.0} * (ring + glow);
                        continue;
                    }
                    const double px = fx * 0.95, py = fy * 0.95;
                    const Relief r = sample(px, py);
                    const double ground = 0.9;   // the darkness around the head
                    double dark = ground;
                    if (r.inside) {
                        const double edge = smoothstep(0.0, 0.03, r.height);
                        dark = ground + (1 - litFace(r, px, py) - ground) * edge;
                    }
                    sum = sum + Rgb{dark, dark, dark};
                }
            image.at(x, y) = sum * (1.0 / (supersample * supersample));
        }
    // Fine grain like a print, and no light left at the square's edges.
    Rng rng(halo ? 5 : 4);
    for (Rgb& p : image.pixels) p = p * (0.96 + 0.04 * rng.uniform());
    vignetteToBlack(image, halo ? 0.85 : 0.9, 0.99);
    return image;
}

}  // namespace

Image designFace() { return paintFace(false); }
Image designFaceGlow() { return paintFace(true); }
