#pragma once
// A floating-point RGB picture that the texture designs paint into, and the few painting
// operations they share. Values are nominally 0..1; the JPEG writer clamps.

#include <cstddef>
#include <algorithm>
#include <vector>

struct Rgb {
    double r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb mix(Rgb a, Rgb b, double t) { return a * (1 - t) + b * t; }

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Image(int w, int h) : width(w), height(h), pixels(size_t(w) * h) {}
    Rgb& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    const Rgb& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    // Wraps around both edges, for tileable pictures.
    Rgb& wrapped(int x, int y) {
        x %= width;
        y %= height;
        return at(x < 0 ? x + width : x, y < 0 ? y + height : y);
    }
};

double clamp01(double v);
double smoothstep(double e0, double e1, double x);

// Value noise on a lattice of the given period (cells), smooth and periodic, in [0, 1].
double periodicNoise(double x, double y, int period, int seed);
// Sum of octaves of periodic noise, each twice the frequency and `gain` times the amplitude.
double periodicFbm(double x, double y, int period, int octaves, double gain, int seed);

// Separable box blur repeated three times (close to a Gaussian), wrapping at the edges.
void blurWrapped(Image& image, int radius);

// Adds a soft round spot, brightness falling as exp(-d²/r²), clipped to the picture.
void addGlow(Image& image, double cx, double cy, double radius, Rgb colour);

// Fades everything outside a centred circle to black, so that a quad drawn additively
// or as a multiplier shows no edge.
void vignetteToBlack(Image& image, double innerFraction, double outerFraction);
