// Compares two PNG frames channel by channel: how the Windows build's frames differ from the
// Linux build's. Prints the mean and the worst absolute difference of the 8-bit channel values
// and fails when either passes its bound.
//
// Usage: zenthar-frame-difference A.png B.png MAX_MEAN MAX_WORST

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/png_image.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s A.png B.png MAX_MEAN MAX_WORST\n", argv[0]);
        return 2;
    }
    const testsupport::RgbImage a = testsupport::readRgbPng(argv[1]);
    const testsupport::RgbImage b = testsupport::readRgbPng(argv[2]);
    const double maxMean = std::atof(argv[3]);
    const int maxWorst = std::atoi(argv[4]);
    if (a.rgb.empty() || b.rgb.empty()) {
        std::fprintf(stderr, "cannot read %s\n", a.rgb.empty() ? argv[1] : argv[2]);
        return 2;
    }
    if (a.width != b.width || a.height != b.height) {
        std::printf("sizes differ: %d x %d and %d x %d\n", a.width, a.height, b.width, b.height);
        return 1;
    }
    long long total = 0, differing = 0;
    int worst = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const int difference = std::abs(int(a.rgb[i]) - int(b.rgb[i]));
        total += difference;
        differing += difference != 0;
        if (difference > worst) worst = difference;
    }
    const double mean = double(total) / double(a.rgb.size());
    std::printf("mean %.4f, worst %d, %lld of %zu channel values differ\n", mean, worst, differing, a.rgb.size());
    return mean <= maxMean && worst <= maxWorst ? 0 : 1;
}
