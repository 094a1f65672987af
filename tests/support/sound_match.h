#pragma once
// Comparing the sound a capture wrote with the track it played: one channel as floats, and the
// correlation of two stretches at a lag.

#include <cmath>
#include <cstddef>
#include <vector>

namespace testsupport {

// The first channel of `frames` stereo s16 frames as floats in [-1, 1).
inline std::vector<float> leftChannel(const short* samples, size_t frames) {
    std::vector<float> left(frames);
    for (size_t i = 0; i < frames; ++i) left[i] = samples[2 * i] / 32768.0f;
    return left;
}

// The normalised correlation of a[from, from + count) with b shifted by `lag` samples; 0 when
// either stretch is silent.
inline double correlation(const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t count,
                          long lag) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = from; i < from + count; ++i) {
        const double x = a[i], y = b[size_t(long(i) + lag)];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

}  // namespace testsupport
