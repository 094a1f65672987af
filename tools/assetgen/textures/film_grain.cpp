// Film grain, dust and scratches: a tileable picture, mostly black, added over every frame
// at low alpha, tiled twice and turned at random each frame.

#include <cmath>

#include "common/rng.h"
#include "textures/designs.h"

Image designFilmGrain() {
    const int size = 512;
    Image image(size, size);
    Rng rng(2004);

    // Grain: every pixel a little, a few pixels more. Kept dark, since it is added, but not
    // black: it is the faint light of the film itself under the darkest scenes.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double g = rng.uniform();
            const double speck = g > 0.995 ? 0.5 * rng.uniform() : 0.0;
            const double v = 0.04 + 0.06 * g * g + speck;
            image.at(x, y) = Rgb{v, v * 0.97, v * 0.92};
        }
    blurWrapped(image, 0);

    // Dust: soft round specks of several sizes.
    for (int i = 0; i < 70; ++i) {
        const double cx = rng.range(0, size), cy = rng.range(0, size);
        const double r = rng.range(0.6, 2.8), brightness = rng.range(0.25, 0.8);
        const int reach = int(r * 3) + 1;
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const double d2 = (dx * dx + dy * dy) / (r * r);
                image.wrapped(int(cx) + dx, int(cy) + dy) = image.wrapped(int(cx) + dx, int(cy) + dy) + Rgb{1, 0.96, 0.9} * (brightness * std::exp(-d2));
            }
    }

    // Hairs: short wandering curves.
    for (int i = 0; i < 9; ++i) {
        double x = rng.range(0, size), y = rng.range(0, size);
        double heading = rng.range(0, 6.283), turn = rng.range(-0.012, 0.012);
        const int length = 30 + rng.below(70);
        const double brightness = rng.range(0.3, 0.6);
        for (int s = 0; s < length * 3; ++s) {
            x += std::cos(heading) / 3;
            y += std::sin(heading) / 3;
            heading += turn + rng.range(-0.02, 0.02);
            const double fade = std::sin(3.14159 * s / (length * 3.0));
            Rgb& p = image.wrapped(int(std::floor(x)), int(std::floor(y)));
            p = p + Rgb{1, 1, 1} * (brightness * fade / 3);
        }
    }

    // Scratches: vertical lines running the whole height, so they tile, with a slow flicker.
    for (int i = 0; i < 6; ++i) {
        const double column = rng.range(0, size);
        const double brightness = rng.range(0.12, 0.35);
        const int seed = 300 + i;
        for (int y = 0; y < size; ++y) {
            const double wobble = 1.5 * (periodicNoise(y / 64.0, 0.5, 8, seed) - 0.5);
            const double presence = smoothstep(0.35, 0.6, periodicNoise(y / 32.0, 2.5, 16, seed + 50));
            for (int dx = -2; dx <= 2; ++dx) {
                const double d = std::floor(column + wobble) + dx - (column + wobble);
                const double w = std::exp(-d * d / 0.5) * presence * brightness;
                Rgb& p = image.wrapped(int(std::floor(column + wobble)) + dx, y);
                p = p + Rgb{0.95, 0.95, 1.0} * w;
            }
        }
    }
    return image;
}
