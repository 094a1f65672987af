// The spectrum of a window of mono samples: where a sine peaks and how high.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/spectrum.h"

namespace {

using audio::bandCount;
using audio::spectrumWindow;

struct Tone {
    double band;   // frequency in bands: band k sits at k x 44100 / 1024 Hz
    double amplitude;
    double phase;
};

std::vector<float> windowOf(const std::vector<Tone>& tones) {
    std::vector<float> samples(spectrumWindow, 0.0f);
    for (int n = 0; n < spectrumWindow; ++n)
        for (const Tone& t : tones)
            samples[n] += float(t.amplitude * std::sin(2 * std::numbers::pi * t.band * n / spectrumWindow + t.phase));
    return samples;
}

std::vector<float> spectrumOf(const std::vector<float>& samples) {
    std::vector<float> bands(bandCount, -1.0f);
    audio::computeSpectrum(samples.data(), bands.data());
    return bands;
}

// The Hann window's response to a sine `offset` bands away from a band centre, relative to
// the centre: sinc(offset) / (1 - offset^2).
double hannResponse(double offset) {
    if (offset == 0.0) return 1.0;
    const double x = std::numbers::pi * offset;
    return std::sin(x) / x / (1.0 - offset * offset);
}

struct PeakCase {
    Tone tone;
    int peakBand;
};

std::ostream& operator<<(std::ostream& out, const PeakCase& c) {
    return out << "sine at band " << c.tone.band << ", amplitude " << c.tone.amplitude << ", phase " << c.tone.phase;
}

class SpectrumPeak : public testing::TestWithParam<PeakCase> {};

TEST_P(SpectrumPeak, PeaksAtItsBandWithTheWindowedHeight) {
    const PeakCase c = GetParam();
    const std::vector<float> bands = spectrumOf(windowOf({c.tone}));
    const int peak = int(std::max_element(bands.begin(), bands.end()) - bands.begin());
    EXPECT_EQ(peak, c.peakBand);
    const double expected = c.tone.amplitude * hannResponse(c.tone.band - c.peakBand);
    EXPECT_NEAR(bands[peak], expected, 0.05 * expected);
}

INSTANTIATE_TEST_SUITE_P(Tones, SpectrumPeak,
                         testing::Values(PeakCase{{1, 1.0, 0.0}, 1},          // lowest band above DC
                                         PeakCase{{10, 1.0, 0.0}, 10},        // full scale reads 1.0
                                         PeakCase{{10, 1.0, 1.3}, 10},        // phase does not matter
                                         PeakCase{{100, 0.5, 0.7}, 100},      // height follows amplitude
                                         PeakCase{{300, 0.25, 0.0}, 300},
                                         PeakCase{{511, 1.0, 0.4}, 511},      // highest band
                                         PeakCase{{40.25, 1.0, 0.0}, 40},     // between bands
                                         PeakCase{{200.7, 0.8, 0.2}, 201},
                                         PeakCase{{63.4, 1.0, 0.0}, 63}));

TEST(Spectrum, SilenceGivesZeros) {
    for (const float band : spectrumOf(std::vector<float>(spectrumWindow, 0.0f))) EXPECT_EQ(band, 0.0f);
}

TEST(Spectrum, TwoSinesGiveTwoPeaksAndLittleElsewhere) {
    const std::vector<float> bands = spectrumOf(windowOf({{20, 0.6, 0.0}, {150, 0.3, 1.0}}));
    EXPECT_NEAR(bands[20], 0.6, 0.03);
    EXPECT_NEAR(bands[150], 0.3, 0.015);
    for (int k = 0; k < bandCount; ++k) {
        // A Hann window leaks into the two neighbours of each band only.
        if (std::abs(k - 20) <= 1 || std::abs(k - 150) <= 1) continue;
        EXPECT_LT(bands[k], 1e-3) << "band " << k;
    }
}

}  // namespace
