/*
 * Computes tileable noise and applies blur, glow and vignette to images in place. The noise blends
 * hashed values at lattice points that repeat after a period, and periodicFbm layers it in
 * octaves. The blur wraps round the edges, whereas glow and vignette treat the image as bounded
 * and measure from pixel centres. Results are not clamped, so added glow can push colours above 1.
 */
#include "common/image.h"

#include <algorithm>
#include <cmath>

#include "common/rng.h"

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

double smoothstep(double e0, double e1, double x) {
    // The edges must differ, or this divides by zero.
    const double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

static double lattice(int x, int y, int period, int seed) {
    x %= period;
    y %= period;
    // The remainder of a negative number is negative: -1 with period 4 stays -1 and becomes 3
    // here.
    if (x < 0) x += period;
    if (y < 0) y += period;
    return hashUnit(x, y, seed);
}

double periodicNoise(double x, double y, int period, int seed) {
    // Rounding down, not towards zero, keeps the fraction in [0, 1): -0.25 gives cell -1 and
    // fraction 0.75.
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    const double tx = x - fx, ty = y - fy;
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double a = lattice(ix, iy, period, seed), b = lattice(ix + 1, iy, period, seed);
    const double c = lattice(ix, iy + 1, period, seed), d = lattice(ix + 1, iy + 1, period, seed);
    return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

double periodicFbm(double x, double y, int period, int octaves, double gain, int seed) {
    double sum = 0, amplitude = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * periodicNoise(x, y, period, seed + 7919 * o);
        total += amplitude;
        amplitude *= gain;
        x *= 2;
        y *= 2;
        // The period doubles with the coordinates, so every octave still tiles over the original
        // period.
        period *= 2;
    }
    // Dividing by the summed weights makes this a weighted mean; at least one octave is needed.
    return sum / total;
}

static void boxBlurRows(Image& image, int radius) {
    // Results wait here because the sliding sum still reads original pixels, also across the
    // wrapped edge.
    std::vector<Rgb> row(image.width);
    const double scale = 1.0 / (2 * radius + 1);
    for (int y = 0; y < image.height; ++y) {
        Rgb sum;
        for (int k = -radius; k <= radius; ++k) sum = sum + image.wrapped(k, y);
        for (int x = 0; x < image.width; ++x) {
            row[x] = sum * scale;
            // With radius 1, moving from x = 0 to 1 adds pixel 2 and drops pixel -1.
            sum = sum + image.wrapped(x + radius + 1, y) + image.wrapped(x - radius, y) * -1.0;
        }
        std::copy(row.begin(), row.end(), &image.at(0, y));
    }
}

static void transpose(Image& image) {
    Image flipped(image.height, image.width);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) flipped.at(y, x) = image.at(x, y);
    image = std::move(flipped);
}

void blurWrapped(Image& image, int radius) {
    if (radius <= 0) return;
    // Three box passes approximate a Gaussian.
    for (int pass = 0; pass < 3; ++pass) boxBlurRows(image, radius);
    transpose(image);
    for (int pass = 0; pass < 3; ++pass) boxBlurRows(image, radius);
    transpose(image);
}

void addGlow(Image& image, double cx, double cy, double radius, Rgb colour) {
    // At 3.5 radii the weight is about 0.000005, so the cut-off is invisible.
    const int reach = int(std::ceil(radius * 3.5));
    const int x0 = std::max(0, int(cx) - reach), x1 = std::min(image.width - 1, int(cx) + reach);
    const int y0 = std::max(0, int(cy) - reach), y1 = std::min(image.height - 1, int(cy) + reach);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double w = std::exp(-(dx * dx + dy * dy) / (radius * radius));
            image.at(x, y) = image.at(x, y) + colour * w;
        }
}

void vignetteToBlack(Image& image, double innerFraction, double outerFraction) {
    // Distance 1 touches the nearer edges.
    const double half = 0.5 * std::min(image.width, image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double dx = (x + 0.5 - 0.5 * image.width) / half;
            const double dy = (y + 0.5 - 0.5 * image.height) / half;
            const double d = std::sqrt(dx * dx + dy * dy);
            image.at(x, y) = image.at(x, y) * (1 - smoothstep(innerFraction, outerFraction, d));
        }
}
