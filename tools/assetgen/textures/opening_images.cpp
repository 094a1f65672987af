// The two opening images: fine luminous line art on black, drawn additively and large.

#include <cmath>

#include "common/rng.h"
#include "common/text_render.h"
#include "textures/designs.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// Anti-aliased line weight for a signed distance in pixels.
double lineWeight(double distance, double halfWidth) { return clamp01(halfWidth + 0.5 - std::abs(distance)); }

}  // namespace

Image designStarChart() {
    // A celestial chart: concentric rings with tick marks, a faint polar grid, constellation
    // stars joined by lines, and a few numerals.
    Image image(512, 512);
    const double cx = 256, cy = 256;
    Rng rng(101);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
            double light = 0;
            for (const double ring : {60.0, 118.0, 170.0, 214.0, 236.0}) light += 0.8 * lineWeight(r - ring, 0.6);
            // Ticks on the outer rings: every 5 degrees, longer every 30.
            const double tick = std::fmod(a / (2 * pi) * 72 + 72.5, 1.0) - 0.5;
            const bool major = std::fmod(a / (2 * pi) * 12 + 12.5, 1.0) - 0.5 < 0.02 && std::fmod(a / (2 * pi) * 12 + 12.5, 1.0) - 0.5 > -0.02;
            if (r > 214 && r < (major ? 236 : 224)) light += 0.7 * lineWeight(tick * r * 2 * pi / 72, 0.5);
            // Polar grid, faint.
            const double spoke = std::fmod(a / (2 * pi) * 24 + 24.5, 1.0) - 0.5;
            if (r > 60 && r < 214) light += 0.22 * lineWeight(spoke * r * 2 * pi / 24, 0.4);
            if (r < 250) light += 0.18 * lineWeight(std::fmod(r + 1000, 28.0) - 14, 0.35) * (r > 60 ? 1 : 0);
            light *= 1 - smoothstep(238, 252, r);
            image.at(x, y) = Rgb{0.75, 0.9, 1.0} * light;
        }
    // Constellations: random stars inside the chart joined in chains.
    for (int c = 0; c < 7; ++c) {
        const double angle = rng.range(0, 2 * pi), distance = rng.range(70, 190);
        double px = cx + distance * std::cos(angle), py = cy + distance * std::sin(angle);
        for (int s = 0; s < 5; ++s) {
            const double qx = px + rng.range(-38, 38), qy = py + rng.range(-38, 38);
            const double steps = std::hypot(qx - px, qy - py);
            for (int k = 0; k <= int(steps); ++k) {
                const double t = k / std::max(1.0, steps);
                const int lx = int(px + (qx - px) * t), ly = int(py + (qy - py) * t);
                if (lx >= 0 && ly >= 0 && lx < 512 && ly < 512) image.at(lx, ly) = image.at(lx, ly) + Rgb{0.3, 0.4, 0.45};
            }
            addGlow(image, qx, qy, rng.range(1.2, 2.6), {1.0, 0.95, 0.85});
            px = qx;
            py = qy;
        }
    }
    for (int n = 0; n < 12; ++n) {
        const double angle = n * 2 * pi / 12 - pi / 2;
        const TextMask label = renderText("DejaVuSansMono.ttf", 11, std::to_string(n * 30), 0);
        addTextCentred(image, label, cx + 192 * std::cos(angle), cy + 192 * std::sin(angle),
                       {0.6, 0.75, 0.85});
    }
    return image;
}

Image designOrbits() {
    // Seeds on the golden angle, each a small glow, inside nested elliptic orbits.
    Image image(512, 512);
    const double cx = 256, cy = 256;
    const double golden = pi * (3 - std::sqrt(5.0));
    for (int i = 1; i < 900; ++i) {
        const double r = 7.6 * std::sqrt(double(i));
        if (r > 235) break;
        const double a = i * golden;
        const double size = 0.9 + 1.6 * (1 - r / 235);
        const double hue = r / 235;
        addGlow(image, cx + r * std::cos(a), cy + r * std::sin(a), size, mix(Rgb{1.0, 0.85, 0.6}, Rgb{0.55, 0.8, 1.0}, hue) * 0.9);
    }
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            double light = 0;
            for (int k = 0; k < 4; ++k) {
                const double tilt = 0.4 + 0.7 * k, ca = std::cos(tilt), sa = std::sin(tilt);
                const double u = dx * ca + dy * sa, v = (-dx * sa + dy * ca) / 0.36;
                const double orbit = std::sqrt(u * u + v * v) - (150 + 22 * k);
                light += 0.45 * lineWeight(orbit * 0.6, 0.5);
            }
            const double r = std::sqrt(dx * dx + dy * dy);
            image.at(x, y) = (image.at(x, y) + Rgb{0.7, 0.85, 1.0} * light) * (1 - smoothstep(236, 252, r));
        }
    return image;
}
