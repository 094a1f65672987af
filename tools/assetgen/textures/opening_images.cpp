// The two opening images: luminous pictures on black, drawn additively and hugely magnified.

#include <cmath>
#include <iterator>
#include <vector>

#include "common/rng.h"
#include "textures/designs.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// The opening draws both pictures through a matrix that magnifies them about twenty times
// and flattens them onto the screen, with their middle pushed off to the right. What is on
// screen while they are bright is a small window left of the centre, u 0.40 to 0.47 and
// v 0.47 to 0.56 (rows 0.44 to 0.53 of the picture, which is seen upright), stretched about
// three times more across than down. So each picture is
// designed on a canvas in screen pixels (x right, y down, 0 at the middle of the view) and
// mapped into that window, which keeps its shapes round on screen; the rest is black.
constexpr int side = 2048;
constexpr double focusX = 0.435 * side, focusY = 0.48 * side;
constexpr double texelsPerPixelX = 0.07 * side / 800, texelsPerPixelY = 0.09 * side / 350;
constexpr double canvasHalfWidth = 640, canvasHalfHeight = 330;

// Paints the picture from a design given in screen pixels, fading out past the canvas.
template <typename Design>
Image paintOnCanvas(Design design) {
    Image image(side, side);
    const int x0 = int(focusX - canvasHalfWidth * 1.3 * texelsPerPixelX), x1 = int(focusX + canvasHalfWidth * 1.3 * texelsPerPixelX);
    const int y0 = int(focusY - canvasHalfHeight * 1.3 * texelsPerPixelY), y1 = int(focusY + canvasHalfHeight * 1.3 * texelsPerPixelY);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double px = (x + 0.5 - focusX) / texelsPerPixelX, py = (y + 0.5 - focusY) / texelsPerPixelY;
            const double fade = (1 - smoothstep(canvasHalfWidth, 1.25 * canvasHalfWidth, std::abs(px))) *
                                (1 - smoothstep(canvasHalfHeight, 1.25 * canvasHalfHeight, std::abs(py)));
            if (fade > 0) image.at(x, y) = design(px, py) * fade;
        }
    return image;
}

// A round spot of light in screen pixels.
double starLight(double dx, double dy, double radius) { return std::exp(-(dx * dx + dy * dy) / (radius * radius)); }

}  // namespace

Image designStarChart() {
    // A sunrise seen from orbit: the limb of a planet low across the view as a thin bright
    // line with a narrow band of atmosphere above it, the sun's upper half risen over it right
    // of the middle, and a field of small sharp stars in the sky. The left of the view is
    // crossed by the opening's streaking stars, so the sun sits in the dark right of it; a
    // texel is some six screen pixels across there, so every edge is hard: a sun with a soft
    // rim or a broad glow of air smeared into a band.
    struct Star {
        double x, y, radius, brightness;
    };
    std::vector<Star> stars;
    Rng rng(101);
    for (int i = 0; i < 90; ++i) {
        const double b = std::pow(rng.uniform(), 2.5);
        stars.push_back({rng.range(-800, 800), rng.range(-420, 60), 3 + 4 * b, 0.7 + 0.8 * b});
    }
    const double planetRadius = 2600, limbY = 95, sunX = 170, sunRadius = 85;
    return paintOnCanvas([&](double px, double py) {
        // Screen y runs down, so the planet's centre lies below the limb and the sky is where
        // the distance from it passes the radius.
        const double height = std::hypot(px - 80, py - (limbY + planetRadius)) - planetRadius;   // above the limb
        const double toSun = std::hypot(px - sunX, py - limbY);
        const double alongFromSun = std::abs(px - sunX);
        Rgb c;
        if (height > 0) {
            const double air = 0.8 * std::exp(-height / 6) + 0.3 * std::exp(-height / 30) + 0.08 * std::exp(-height / 160);
            c = Rgb{0.45, 0.8, 1.0} * (air * (0.35 + 0.9 * std::exp(-alongFromSun / 240)));
            for (const Star& s : stars) {
                const double dx = px - s.x, dy = py - s.y;
                if (std::abs(dx) < 4 * s.radius && std::abs(dy) < 4 * s.radius)
                    c = c + Rgb{0.85, 0.92, 1.0} * (s.brightness * starLight(dx, dy, s.radius));
            }
            // The risen half of the sun: a hard disc, a little darker at its rim, in a tight
            // glow; the planet in front hides the lower half.
            const double disc = 1 - smoothstep(sunRadius - 3, sunRadius, toSun);
            const double rim = 0.8 + 0.2 * std::sqrt(std::max(0.0, 1 - std::pow(toSun / sunRadius, 2)));
            const double outside = std::max(0.0, toSun - sunRadius);
            c = c + Rgb{1.0, 0.9, 0.72} * (disc * rim + 0.3 * std::exp(-outside / 14));
        } else {
            // The night side: dark, with faint bands of cloud, under a thin bright rim.
            const double depth = -height;
            const double bands = periodicFbm((px + 1000) / 160.0, (py + 1000) / 40.0, 64, 4, 0.5, 7);
            c = Rgb{0.08, 0.14, 0.2} * (std::exp(-depth / 90) * (0.3 + 0.7 * bands)) +
                Rgb{0.5, 0.8, 0.95} * (std::exp(-depth / 3) * (0.5 + 0.5 * std::exp(-alongFromSun / 400)));
        }
        // Where the sun meets the limb the light runs along it as a thin line.
        c = c + Rgb{1.0, 0.92, 0.8} * (0.8 * std::exp(-std::abs(py - limbY) / 3) * std::exp(-alongFromSun / 260));
        return c;
    });
}

Image designOrbits() {
    // A halo of rings, thin and bright, some dashed, some carrying a bead of light, round a
    // glow left of the middle, under the opening's streaking stars. The show draws this one
    // five times over, each copy a little further down and to the left, so what it holds
    // smears: the sun's disc is the first picture's, right of the middle, clear of it.
    const double sunX = -120, sunY = 110;
    const double radii[] = {120, 250, 390, 540};
    Rng rng(202);
    double beads[std::size(radii)];
    for (double& b : beads) b = rng.range(0, 2 * pi);
    return paintOnCanvas([&](double px, double py) {
        const double dx = px - sunX, dy = py - sunY;
        const double r = std::hypot(dx, dy), a = std::atan2(dy, dx);
        double light = 0;
        for (size_t k = 0; k < std::size(radii); ++k) {
            const double width = 8 + 2 * double(k);
            double ring = std::exp(-std::pow((r - radii[k]) / width, 2)) + 0.15 * std::exp(-std::pow((r - radii[k]) / (3 * width), 2));
            if (k % 2 == 1) ring *= smoothstep(-0.3, 0.3, std::sin(a * double(6 + 3 * k)));   // dashed
            const double bead = starLight(dx - radii[k] * std::cos(beads[k]), dy - radii[k] * std::sin(beads[k]), 18);
            light += ring * (0.8 - 0.05 * double(k)) + 0.8 * bead;
        }
        light += 0.6 * (1 - smoothstep(34, 42, r)) + 0.25 * starLight(dx, dy, 80);
        return Rgb{0.75, 0.9, 1.0} * light;
    });
}
