#include "platform/audio/spectrum.h"

#include <cmath>
#include <numbers>

#include <kiss_fftr.h>

namespace audio {

namespace {

struct SpectrumAnalyser {
    kiss_fftr_cfg plan = nullptr;
    float window[spectrumWindow];
    float windowed[spectrumWindow];
    kiss_fft_cpx bins[spectrumWindow / 2 + 1];
    float scale = 0.0f;

    SpectrumAnalyser() {
        plan = kiss_fftr_alloc(spectrumWindow, 0, nullptr, nullptr);
        // Periodic Hann: it sums to exactly spectrumWindow / 2, and a sine of amplitude A at a
        // bin centre puts A x sum / 2 into that bin.
        double sum = 0.0;
        for (int n = 0; n < spectrumWindow; ++n) {
            window[n] = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / spectrumWindow));
            sum += window[n];
        }
        scale = float(2.0 / sum);
    }
    ~SpectrumAnalyser() { kiss_fftr_free(plan); }
    SpectrumAnalyser(const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;
};

SpectrumAnalyser& analyser() {
    static SpectrumAnalyser theAnalyser;
    return theAnalyser;
}

}  // namespace

void computeSpectrum(const float* samples, float* bands) {
    SpectrumAnalyser& a = analyser();
    for (int n = 0; n < spectrumWindow; ++n) a.windowed[n] = samples[n] * a.window[n];
    kiss_fftr(a.plan, a.windowed, a.bins);
    for (int k = 0; k < bandCount; ++k)
        bands[k] = std::sqrt(a.bins[k].r * a.bins[k].r + a.bins[k].i * a.bins[k].i) * a.scale;
}

}  // namespace audio
