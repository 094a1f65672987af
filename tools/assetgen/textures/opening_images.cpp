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
    // A horizon: the limb of a planet low across the view, a bright band of atmosphere above
    // it, the sun about to rise on it left of the middle, and a field of stars in the sky.
    struct Star {
        double x, y, radius, brightness;
    };
    std::vector<Star> stars;
    Rng rng(101);
    for (int i = 0; i < 90; ++i) {
        const double b = std::pow(rng.uniform(), 2.5);
        stars.push_back({rng.range(-800, 800), rng.range(-420, 60), 5 + 8 * b, 0.6 + 0.8 * b});
    }
    const double planetRadius = 2600, limbY = 110, sunX = -120;
    return paintOnCanvas([&](double px, double py) {
        const double height = planetRadius - std::hypot(px - 80, py - (limbY + planetRadius));   // above the limb
        const double toSun = std::hypot(px - sunX, py - limbY);
        Rgb c;
        if (height > 0) {
            const double air = 0.9 * std::exp(-height / 16) + 0.45 * std::exp(-height / 70) + 0.25 * std::exp(-height / 240);
            c = Rgb{0.45, 0.8, 1.0} * (air * (0.4 + 0.9 * std::exp(-toSun / 260))) +
                Rgb{1.0, 0.8, 0.55} * (0.8 * std::exp(-toSun / 150));
            for (const Star& s : stars) {
                const double dx = px - s.x, dy = py - s.y;
                if (std::abs(dx) < 4 * s.radius && std::abs(dy) < 4 * s.radius)
                    c = c + Rgb{0.85, 0.92, 1.0} * (s.brightness * starLight(dx, dy, s.radius));
            }
        } else {
            // The night side: dark, with faint bands of cloud and a bright rim.
            const double depth = -height;
            const double bands = periodicFbm((px + 1000) / 160.0, (py + 1000) / 40.0, 64, 4, 0.5, 7);
            c = Rgb{0.1, 0.18, 0.24} * (std::exp(-depth / 120) * (0.3 + 0.7 * bands)) +
                Rgb{0.45, 0.75, 0.9} * std::exp(-depth / 10);
        }
        // The sun itself, a flare along the limb and a short spike up from it.
        // A hard disc with a tight glow, so it reads as a body at twenty times magnification.
        const double sunDisc = 1 - smoothstep(34, 42, toSun);
        c = c + Rgb{1.0, 0.95, 0.85} * (0.9 * sunDisc + 0.35 * std::exp(-toSun / 60) +
                                        0.6 * std::exp(-std::abs(py - limbY) / 8) * std::exp(-std::abs(px - sunX) / 300) +
                                        0.4 * std::exp(-std::abs(px - sunX) / 6) * std::exp(-std::abs(py - limbY) / 200));
        return c;
    });
}

Image designOrbits() {
    // A halo of rings round the rising sun of the first picture, thin and bright, some dashed,
    // some carrying a bead of light; the show draws this one brighter than the horizon.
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
