// Glows, flares, gradients and plates: the light-shaped textures of the show.

#include <cmath>

#include "common/rng.h"
#include "textures/designs.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// Distance from the picture centre in units of half the shorter side.
double radius(const Image& image, int x, int y) {
    const double half = 0.5 * std::min(image.width, image.height);
    const double dx = (x + 0.5 - 0.5 * image.width) / half;
    const double dy = (y + 0.5 - 0.5 * image.height) / half;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

Image designBlob() {
    // A small hot core inside a Gaussian halo. It is drawn additively on sprites of every
    // size, so it must reach exact black well inside the square's edge. The faces show only
    // its middle third, magnified to fill the view: there the halo must stay well below
    // white, so the hot core is kept to a pin. The dust's haze is made of it too: a halo
    // that falls off as a Gaussian reads as light round a point, where a flat one with a
    // rim reads as a disc of fog, and it lights the cards' gaps less.
    Image image(128, 128);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double d = radius(image, x, y);
            const double core = std::exp(-d * d / 0.004);
            const double halo = std::exp(-d * d / (2 * 0.4 * 0.4));
            const double fade = 1 - smoothstep(0.8, 0.95, d);   // a tenth of the centre is left there
            const Rgb warm{1.0, 0.96, 0.9}, cool{0.78, 0.88, 1.0};
            image.at(x, y) = (warm * (0.55 * core) + cool * (0.75 * halo)) * fade;
        }
    return image;
}

Image designRoundFlare() {
    // A faint disc, a bright rim and a thin outer ring with a touch of lens colour fringing.
    Image image(256, 256);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double d = radius(image, x, y);
            const double disc = 0.18 * (1 - smoothstep(0.0, 0.62, d)) + 0.12 * std::exp(-d * d / 0.02);
            const double rim = std::exp(-std::pow((d - 0.6) / 0.05, 2)) + 0.6 * std::exp(-std::pow((d - 0.6) / 0.012, 2));
            const double ring = 0.35 * std::exp(-std::pow((d - 0.8) / 0.018, 2));
            const double fringeRed = 0.25 * std::exp(-std::pow((d - 0.66) / 0.03, 2));
            const double fringeBlue = 0.25 * std::exp(-std::pow((d - 0.55) / 0.03, 2));
            const double fade = 1 - smoothstep(0.86, 0.98, d);
            Rgb c{disc + 0.75 * rim + ring + fringeRed, disc + 0.7 * rim + 0.9 * ring, disc + 0.6 * rim + ring + fringeBlue};
            image.at(x, y) = c * fade;
        }
    return image;
}

Image designTwirlStreak() {
    // Each row is a horizontal streak; the closing flare shows 7 % of the height at a time and
    // slides down the picture, so neighbouring rows belong together and change slowly.
    Image image(256, 256);
    Rng rng(17);
    struct Streak {
        double row, width, brightness, length, offset;
    };
    std::vector<Streak> streaks;
    for (int i = 0; i < 40; ++i)
        streaks.push_back({rng.range(0, 256), rng.range(0.6, 3.5), rng.range(0.25, 1.0), rng.range(0.25, 0.55),
                           rng.range(-0.08, 0.08)});
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double u = (x + 0.5) / image.width;
            double light = 0;
            for (const Streak& s : streaks) {
                const double dy = (y + 0.5 - s.row) / s.width;
                const double du = (u - 0.5 - s.offset) / s.length;
                light += s.brightness * std::exp(-dy * dy) * std::exp(-du * du * 2.5);
            }
            const double flicker = 0.75 + 0.25 * periodicNoise(u * 24, y * 0.05, 24, 3);
            const double ends = smoothstep(0.0, 0.12, u) * smoothstep(1.0, 0.88, u);
            light *= flicker * ends;
            image.at(x, y) = Rgb{1.0, 0.78, 0.62} * light + Rgb{0.25, 0.3, 0.45} * (0.3 * light * light);
        }
    return image;
}

Image designGradient() {
    // Ribbons map u along the curve and v across it: a bright flat-topped core across, a slow
    // gradient along with a little shimmer, so thin ribbons read as lit filaments. Most
    // ribbons are one to three pixels wide, so each pixel samples the picture at some v of
    // its own: the profile stays near its peak over the middle half and falls to black only
    // at the edges, or a thin ribbon lands on the dim tails and the tangle reads as a haze.
    // The tint is saturated, amber to sky blue, so that dozens of crossing strands sum to
    // coloured light rather than to grey.
    Image image(256, 64);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double u = (x + 0.5) / image.width, v = (y + 0.5) / image.height;
            const double across = std::exp(-std::pow((v - 0.5) / 0.33, 6)) + 0.2 * std::exp(-std::pow((v - 0.5) / 0.07, 2));
            const double along = 0.5 + 0.5 * std::pow(std::sin(pi * u), 0.6);
            const double shimmer = 0.94 + 0.06 * std::sin(2 * pi * 5 * u);
            const double light = across * along * shimmer;
            image.at(x, y) = mix(Rgb{1.0, 0.72, 0.4}, Rgb{0.4, 0.78, 1.0}, u) * light;
        }
    return image;
}

Image designEnvironment() {
    // A spherical sky: deep blue above, a warm band at the horizon, dark ground, a few soft
    // lights and clouds; the latitude runs down the picture, the longitude across.
    Image image(256, 256);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double u = (x + 0.5) / image.width, v = (y + 0.5) / image.height;
            const double elevation = 0.5 - v;
            Rgb sky = mix(Rgb{0.55, 0.42, 0.32}, Rgb{0.05, 0.09, 0.22}, smoothstep(0.0, 0.45, elevation));
            if (elevation < 0) sky = mix(Rgb{0.35, 0.24, 0.18}, Rgb{0.03, 0.03, 0.04}, smoothstep(0.0, 0.3, -elevation));
            const double clouds = periodicFbm(u * 8, v * 8, 8, 5, 0.55, 41);
            sky = sky + Rgb{0.3, 0.28, 0.3} * (0.5 * smoothstep(0.5, 0.8, clouds) * (1 - std::abs(elevation) * 1.6));
            image.at(x, y) = sky;
        }
    addGlow(image, 70, 100, 10, {1.0, 0.9, 0.7});
    addGlow(image, 190, 80, 6, {0.6, 0.75, 1.0});
    addGlow(image, 140, 122, 20, {0.5, 0.35, 0.2});
    return image;
}

Image designSunPlate() {
    // A round sun: the sun disc and its orbiting discs are drawn with it. The show tints them
    // a cold blue-green (it passes red at under half the strength of green and blue) and the
    // frame shows the sharp picture at a quarter of its light under its blurred glows, so
    // what makes this a sun among the dust's teal glows is a body: a disc as large as the
    // square allows, gold all through (green at about half the red, so the light seen is
    // yellow: more green turns it lime, less turns it a dim olive), deepening to orange over
    // its outer third and cut off at a hard limb; outside it only a thin, weak corona and
    // a star's spikes, and black at the edges, so the dark round the limb keeps the disc's
    // outline even in the glows.
    // The plate that multiplies the sun sequence is so magnified that it sees only the few
    // texels at the centre: those keep the warm white tint, flat, in a core a few screen
    // pixels across.
    Image image(512, 512);
    const double limbRadius = 0.66, coreRadius = 0.035;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double d = radius(image, x, y);
            const double dx = (x + 0.5) / image.width - 0.5, dy = (y + 0.5) / image.height - 0.5;
            const double disc = 1 - smoothstep(limbRadius - 0.008, limbRadius, d);
            const double inner = std::min(1.0, d / limbRadius);
            const double limbDarkening = 0.72 + 0.28 * std::pow(std::max(0.0, 1 - inner * inner), 0.25);
            const double outside = std::max(0.0, d - limbRadius);
            const double corona = 0.16 * std::exp(-outside / 0.018) + 0.03 * std::exp(-outside / 0.15);
            const double angle = std::atan2(dy, dx);
            // Each spike narrows from a broad root at the limb to a point near the square's
            // edge, so the glow that blurs the frame still leaves a star's cross of light.
            const double taper = 1 - smoothstep(limbRadius, 0.97, d);
            const double spikeWidth = 0.06 * taper + 0.004, shortWidth = 0.03 * taper + 0.003;
            const double spike = std::exp(-std::pow(std::sin(2 * angle) * d / spikeWidth, 2));
            const double shortSpike = std::exp(-std::pow(std::cos(2 * angle) * d / shortWidth, 2));
            const double rays = spike * std::exp(-outside / 0.35) + 0.45 * shortSpike * std::exp(-outside / 0.1);
            const double light = disc * limbDarkening + (1 - disc) * std::min(1.0, corona + rays);
            const Rgb tint{1.0, 0.95, 0.86}, body{1.0, 0.54, 0.18}, limb{1.0, 0.34, 0.06}, glow{1.0, 0.3, 0.06};
            Rgb c = d < limbRadius ? mix(body, limb, smoothstep(0.45, limbRadius, d)) : glow;
            if (d < 2 * coreRadius) c = mix(tint, c, smoothstep(coreRadius, 2 * coreRadius, d));
            image.at(x, y) = c * (light * (1 - smoothstep(0.8, 0.97, d)));
        }
    return image;
}
