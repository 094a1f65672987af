// The spectrum the frame driver asks for once per frame, against the bare transform it is
// built on, and the capture path that first gathers its window from the decoded track.

#include <cmath>
#include <numbers>
#include <vector>

#include <benchmark/benchmark.h>
#include <kiss_fftr.h>

#include "platform/audio/audio.h"
#include "platform/audio/spectrum.h"

namespace {

std::vector<float> testWindow() {
    std::vector<float> samples(audio::spectrumWindow);
    for (int n = 0; n < audio::spectrumWindow; ++n)
        samples[n] = float(0.4 * std::sin(2 * std::numbers::pi * 37.3 * n / audio::spectrumWindow) +
                           0.2 * std::sin(2 * std::numbers::pi * 201.0 * n / audio::spectrumWindow));
    return samples;
}

void spectrumPerFrame(benchmark::State& state) {
    const std::vector<float> samples = testWindow();
    float bands[audio::bandCount];
    for (auto _ : state) {
        audio::computeSpectrum(samples.data(), bands);
        benchmark::DoNotOptimize(bands);
    }
}
BENCHMARK(spectrumPerFrame)->Unit(benchmark::kMicrosecond);

// The reference: the bare real transform of the same window, no window function, no magnitudes.
void realTransformAlone(benchmark::State& state) {
    const std::vector<float> samples = testWindow();
    kiss_fftr_cfg plan = kiss_fftr_alloc(audio::spectrumWindow, 0, nullptr, nullptr);
    std::vector<kiss_fft_cpx> bins(audio::spectrumWindow / 2 + 1);
    for (auto _ : state) {
        kiss_fftr(plan, samples.data(), bins.data());
        benchmark::DoNotOptimize(bins.data());
    }
    kiss_fftr_free(plan);
}
BENCHMARK(realTransformAlone)->Unit(benchmark::kMicrosecond);

// Without a loaded track the window is silence, but it is gathered frame by frame all the same.
void captureSpectrumPerFrame(benchmark::State& state) {
    float bands[audio::bandCount];
    long long frame = 0;
    for (auto _ : state) {
        audio::trackSpectrum(frame += 735, bands);
        benchmark::DoNotOptimize(bands);
    }
}
BENCHMARK(captureSpectrumPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
