// The face: a sculpted head modelled as a height field, lit by one key light from the upper
// left with cast shadows and shaded cavities, and painted with brows, eyes and lips, so that
// it reads as a face in a dark room: lit planes of brow, nose, cheekbones, lips and chin, and
// deep shade in the sockets, under the nose and the lip and down the side turned away.

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/rng.h"
#include "textures/designs.h"

namespace {

double bump(double x, double y, double cx, double cy, double rx, double ry) {
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return std::exp(-(dx * dx + dy * dy));
}

// 1 inside the ellipse, falling to 0 over `soft` of its radius at the outline.
double inEllipse(double x, double y, double cx, double cy, double rx, double ry, double soft = 0.15) {
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return smoothstep(1.0, 1.0 - soft, std::sqrt(dx * dx + dy * dy));
}

// A horizontal band across the face: gaussian in y around y0, gaussian in x of half-width w.
double band(double x, double y, double y0, double thickness, double w) {
    return std::exp(-std::pow(x / w, 2)) * std::exp(-std::pow((y - y0) / thickness, 2));
}

// Height of the head at (x, y), y up, in the units it is modelled in (see headScale);
// negative outside it.
double headHeight(double x, double y) {
    // An egg: broad at the temples, narrowing to the jaw and chin.
    const double jaw = 1 - 0.3 * smoothstep(0.0, -0.62, y);
    const double ax = x / (0.45 * jaw), ay = (y - 0.02) / 0.57;
    const double inside = 1 - ax * ax - ay * ay;
    if (inside <= 0) return -1;
    double h = 0.4 * std::sqrt(inside);
    h += 0.05 * bump(x, y, 0, 0.25, 0.34, 0.06);                                // brow ridge
    h -= 0.03 * bump(x, y, 0, 0.2, 0.05, 0.04);                                 // between the brows
    for (const double side : {-1.0, 1.0}) {
        h -= 0.16 * bump(x, y, 0.19 * side, 0.12, 0.14, 0.1);                   // eye socket
        h += 0.08 * bump(x, y, 0.19 * side, 0.125, 0.075, 0.045);               // the eye in it
        h += 0.045 * bump(x, y, 0.27 * side, -0.01, 0.1, 0.07);                 // cheekbone
        h -= 0.035 * bump(x, y, 0.28 * side, -0.22, 0.09, 0.1);                 // cheek hollow
        h -= 0.03 * bump(x, y, 0.42 * side, 0.2, 0.08, 0.12);                   // temple
        h += 0.03 * bump(x, y, 0.065 * side, -0.115, 0.035, 0.03);              // nostril wing
    }
    // The nose: a ridge from between the eyes, widening and rising to the tip.
    const double width = 0.032 + 0.045 * smoothstep(0.1, -0.12, y);
    const double ridge = std::exp(-std::pow(x / width, 2)) * smoothstep(0.17, 0.06, y) * smoothstep(-0.15, -0.09, y);
    h += ridge * (0.05 + 0.1 * smoothstep(0.12, -0.08, y));
    h += 0.045 * bump(x, y, 0, -0.095, 0.05, 0.045);                            // tip
    h -= 0.04 * band(x, y, -0.16, 0.02, 0.08);                                  // under the nose
    h += 0.035 * band(x, y, -0.2, 0.025, 0.13);                                 // upper lip
    h -= 0.06 * band(x, y, -0.258, 0.04, 0.1);                                  // the open mouth
    h += 0.04 * band(x, y, -0.32, 0.025, 0.11);                                // lower lip
    h -= 0.03 * band(x, y, -0.37, 0.025, 0.12);                                // under the lip
    h += 0.05 * bump(x, y, 0, -0.45, 0.12, 0.08);                               // chin
    return h;
}

// The head is modelled with its outline about 0.57 from its centre and drawn at nearly that
// size: while the first faces are brightest the band shows about 0.54 of the quad's
// half-size above and below its middle, so the eyes, nose, mouth and most of the outline
// fill it as a close-up; when the viewer has moved in for the second faces (about 0.32 at
// their brightest) a mesh crosses the middle of the picture, and the eyes, about 0.2 from
// the middle, still show either side of it. A smaller head fitted the band whole but kept
// its eyes under the mesh then.
constexpr double headScale = 0.97;

// The show turns the face as it plays (40 degrees per unit of phase, about 11 degrees a
// second) and the frame stretches the picture by 4/3 across. The head is laid into the
// picture turned and squeezed so that on screen it stands upright and in proportion at the
// turn it has midway between its two appearances (a turn of 305 degrees), and leans no
// more than about 40 degrees either way while either is bright.
constexpr double pi = 3.14159265358979323846;
constexpr double screenTurn = (305.0 - 366.0) * pi / 180;
constexpr double screenStretch = 4.0 / 3.0;

double faceHeight(double x, double y) { return headScale * headHeight(x / headScale, y / headScale); }

// How much lighter or darker the skin's paint is than plain skin at (x, y): brows, the eyes'
// whites, irises and lash lines, the lips, the nostrils. `glint` is added light: the eyes'
// catch-lights.
double paint(double x, double y, double& glint) {
    x /= headScale;
    y /= headScale;
    double albedo = 1;
    glint = 0;
    for (const double side : {-1.0, 1.0}) {
        const double ex = 0.19 * side, ey = 0.125;
        // The brow: a thick arc, heavier towards the nose.
        const double u = (x - (ex + 0.01 * side)) / 0.13;
        if (std::abs(u) < 1.3) {
            const double arc = 0.262 + 0.028 * (1 - u * u);
            const double weight = (1 - smoothstep(0.7, 1.25, std::abs(u))) * (0.8 + 0.2 * -u * side);
            albedo *= 1 - 0.85 * weight * std::exp(-std::pow((y - arc) / 0.028, 2));
        }
        // The eye: an almond of white with the iris, the pupil and a lash line along the top.
        const double dx = (x - ex) / 0.078, dy = (y - ey) / 0.034;
        const double almond = smoothstep(1.0, 0.8, std::sqrt(dx * dx + dy * dy * std::clamp(1 + 0.4 * dx * side, 0.6, 1.4)));
        const double ir = std::hypot(x - ex, y - (ey - 0.004));
        double eye = 0.45;
        eye *= 1 - 0.75 * smoothstep(0.037, 0.031, ir);   // iris
        eye *= 1 - 0.8 * smoothstep(0.016, 0.012, ir);    // pupil
        albedo *= 1 + (eye - 1) * almond;
        const double lid = std::exp(-std::pow((dy - 0.85) / 0.3, 2)) * smoothstep(1.25, 0.9, std::abs(dx));
        albedo *= 1 - 0.7 * lid;
        glint += 0.9 * smoothstep(0.011, 0.006, std::hypot(x - (ex - 0.01), y - (ey + 0.008))) * almond;
        albedo *= 1 - 0.85 * inEllipse(x, y, 0.034 * side, -0.135, 0.02, 0.012, 0.4);   // nostril
    }
    // Lips a shade darker than the skin.
    albedo *= 1 - 0.3 * band(x, y, -0.25, 0.045, 0.12);
    return albedo;
}

// The shade the glow must keep: its blur melts anything small or half dark, so the sockets,
// the shade under the nose, the open mouth and the fold under the lip are painted in as deep,
// broad shadows over the lit relief, darkest at their cores. The eyes stay in the sockets,
// dim, for the sharp copy of the picture. 1 is no shade, 0 black.
double deepShade(double x, double y) {
    x /= headScale;
    y /= headScale;
    double dark = 0;
    for (const double side : {-1.0, 1.0}) {
        const double dx = (x - 0.19 * side) / 0.078, dy = (y - 0.125) / 0.034;
        const double eye = smoothstep(1.1, 0.8, std::sqrt(dx * dx + dy * dy));
        dark = std::max(dark, (1 - 0.55 * eye) * smoothstep(1.0, 0.68, std::hypot((x - 0.19 * side) / 0.165,
                                                                               (y - 0.12) / 0.115)));
    }
    dark = std::max(dark, 0.9 * smoothstep(1.0, 0.5, std::hypot((x - 0.05) / 0.05, (y + 0.05) / 0.11)));  // nose's far side
    dark = std::max(dark, smoothstep(1.0, 0.6, std::hypot(x / 0.075, (y + 0.148) / 0.032)));            // under the nose
    dark = std::max(dark, smoothstep(1.0, 0.75, std::hypot(x / 0.135, (y + 0.26) / 0.068)));             // the open mouth
    dark = std::max(dark, 0.6 * smoothstep(1.0, 0.4, std::hypot(x / 0.1, (y + 0.345) / 0.03)));       // under the lip
    return 1 - dark;
}

// The upright picture at (x, y) in its own units (-1..1, y up), interpolated; the ground
// beyond it.
double sampleUpright(const Image& upright, double x, double y, double ground) {
    const double u = (x + 1) / 2 * upright.width - 0.5, v = (1 - y) / 2 * upright.height - 0.5;
    const int i = static_cast<int>(std::floor(u)), j = static_cast<int>(std::floor(v));
    if (i < 0 || j < 0 || i + 1 >= upright.width || j + 1 >= upright.height) return ground;
    const double a = u - i, b = v - j;
    return (upright.at(i, j).r * (1 - a) + upright.at(i + 1, j).r * a) * (1 - b) +
           (upright.at(i, j + 1).r * (1 - a) + upright.at(i + 1, j + 1).r * a) * b;
}

// The head on its own upright grid, lit.
struct Sculpture {
    int n;
    std::vector<double> height;   // -1 outside the head
    double at(int i, int j) const {
        i = std::clamp(i, 0, n - 1);
        j = std::clamp(j, 0, n - 1);
        return std::max(0.0, height[size_t(j) * n + i]);
    }
    double coord(int i) const { return (i + 0.5) / n * 2 - 1; }
};

// How bright the face should look at grid point (i, j), 0..1, and whether the head is there.
double litFace(const Sculpture& head, const Image& smoothHeight, int i, int j, bool& inside) {
    const double h = head.height[size_t(j) * head.n + i];
    inside = h >= 0;
    if (!inside) return 0;
    const double x = head.coord(i), y = -head.coord(j);
    const double step = 2.0 / head.n;
    const double hx = (head.at(i + 1, j) - head.at(i - 1, j)) / (2 * step);
    const double hy = (head.at(i, j - 1) - head.at(i, j + 1)) / (2 * step);
    const double len = std::sqrt(hx * hx + hy * hy + 1);
    const double nx = -hx / len, ny = -hy / len, nz = 1 / len;

    // The key light from the upper left, near the view, so the skin is lit nearly everywhere
    // and the shade gathers where a face has it: in the sockets, beside and under the nose,
    // in the mouth and under the lip.
    const double lx = -0.25, ly = 0.45, lz = 0.86;
    const double lambert = std::max(0.0, nx * lx + ny * ly + nz * lz);
    // Cast shadows: march towards the light over the height field.
    double shadow = 1;
    const double flat = std::hypot(lx, ly), rise = lz / flat;
    for (int k = 1; k <= 60; ++k) {
        const double t = k * 1.5 * step;
        const int si = static_cast<int>(std::lround((x + lx / flat * t + 1) / step - 0.5));
        const int sj = static_cast<int>(std::lround((1 - (y + ly / flat * t)) / step - 0.5));
        const double above = head.at(si, sj) - (std::max(h, 0.0) + rise * t);
        shadow = std::min(shadow, clamp01(1 - 12 * above / (0.1 + t)));
    }
    // Cavities sit below the smoothed surface: the sockets, the mouth, the fold under the lip.
    const double cavity = clamp01(1 - 16 / headScale * std::max(0.0, smoothHeight.at(i, j).r - std::max(h, 0.0)));
    double glint = 0;
    const double albedo = paint(x, y, glint);
    // The outline turning away falls into the dark around the head.
    const double limb = smoothstep(0.05, 0.45, nz);
    const double skin = 0.6 + 0.4 * std::pow(lambert, 1.3);
    const double printed = albedo * skin * (0.15 + 0.85 * shadow) * cavity * limb * deepShade(x, y);
    return clamp01(printed + glint * shadow);
}

// face: the darkening mask. The show multiplies what lies behind it by one minus the texel,
// so the texel is the face's darkness: its lit planes clear, its shade and the ground around
// the head dark, and the ground easing to black again towards the square's edges so no
// outline shows. face2: a thin ring added over the middle of the face at two fifths of its
// size; it lies on the eyes and the mouth and does not turn with the face, so it stays faint
// and carries no features of its own.
Image paintFace(bool halo) {
    // Drawn nearly full screen, so twice the resolution of the other sprites.
    Image image(512, 512);
    if (halo) {
        const int supersample = 2;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                Rgb sum;
                for (int sy = 0; sy < supersample; ++sy)
                    for (int sx = 0; sx < supersample; ++sx) {
                        const double fx = ((x + (sx + 0.5) / supersample) / image.width) * 2 - 1;
                        const double fy = 1 - ((y + (sy + 0.5) / supersample) / image.height) * 2;
                        const double d = std::sqrt(fx * fx + fy * fy);
                        const double ring = std::exp(-std::pow((d - 0.8) / 0.035, 2));
                        const double glow = 0.06 * std::exp(-d * d / 0.3);
                        sum = sum + Rgb{0.75, 0.95, 1.0} * (ring + glow);
                    }
                image.at(x, y) = sum * (1.0 / (supersample * supersample));
            }
        Rng rng(5);
        for (Rgb& p : image.pixels) p = p * (0.96 + 0.04 * rng.uniform());
        vignetteToBlack(image, 0.85, 0.99);
        return image;
    }

    // The head is lit and shaded on an upright grid of its own, then laid into the picture
    // turned and squeezed as the frame will turn and stretch it back (see screenTurn).
    Sculpture head{1024, {}};
    head.height.resize(size_t(head.n) * head.n);
    Image smooth(head.n, head.n);
    for (int j = 0; j < head.n; ++j)
        for (int i = 0; i < head.n; ++i) {
            const double h = faceHeight(head.coord(i), -head.coord(j));
            head.height[size_t(j) * head.n + i] = h;
            smooth.at(i, j).r = std::max(h, 0.0);
        }
    blurWrapped(smooth, int(std::lround(15 * headScale)));

    const double ground = 0.92;   // the darkness around the head
    Image upright(head.n, head.n);
    for (int j = 0; j < head.n; ++j)
        for (int i = 0; i < head.n; ++i) {
            bool inside = false;
            const double lit = litFace(head, smooth, i, j, inside);
            double dark = ground;
            if (inside) {
                const double edge = smoothstep(0.0, 0.03, head.height[size_t(j) * head.n + i]);
                // Lit skin passes four fifths of the light behind it: the wash that lights it
                // is near the clipping point of the frame once the glows add it again. The
                // tones are pressed towards lit and shade, as in a hard print, so that the
                // features keep their steps under the dust and the glows drawn over them.
                dark = ground + (1 - 0.8 * smoothstep(0.08, 0.7, lit) - ground) * edge;
            }
            upright.at(i, j).r = dark;
        }

    const double c = std::cos(screenTurn), s = std::sin(screenTurn);
    const int supersample = 2;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            double sum = 0;
            for (int sy = 0; sy < supersample; ++sy)
                for (int sx = 0; sx < supersample; ++sx) {
                    const double fx = (x + (sx + 0.5) / supersample) / image.width * 2 - 1;
                    const double fy = 1 - (y + (sy + 0.5) / supersample) / image.height * 2;
                    // Where this texel lands on screen, in the upright head's units.
                    const double qx = screenStretch * (c * fx - s * fy), qy = s * fx + c * fy;
                    sum += sampleUpright(upright, qx, qy, ground);
                }
            const double dark = sum / (supersample * supersample);
            image.at(x, y) = Rgb{dark, dark, dark};
        }
    // Fine grain like a print, and the ground easing off to nothing at the square's edges
    // over a broad band, so its rim never draws a line on the wash.
    Rng rng(4);
    for (Rgb& p : image.pixels) p = p * (0.97 + 0.03 * rng.uniform());
    vignetteToBlack(image, 0.84, 0.99);
    return image;
}

}  // namespace

Image designFace() { return paintFace(false); }
Image designFaceGlow() { return paintFace(true); }
