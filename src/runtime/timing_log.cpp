#include "runtime/timing_log.h"

#include <cmath>
#include <new>
#include <ostream>

#include "runtime/render_context.h"

namespace {

constexpr double samplesPerSecond = 10.0;

// trunc(duration x 10); a duration that is not a positive number logs nothing.
long long sampleCountFor(double duration) {
    const double count = duration * samplesPerSecond;
    if (!(count >= 1.0)) return 0;
    return (long long)count;
}

// Weights 2, 3, 6, 20, 6, 3, 2 over rate[i-3..i+3]; the pass runs in place, so the three
// rates before i are already smoothed.
void smoothRates(TimingSample* samples, long long count) {
    for (long long i = 3; i <= count - 4; ++i) {
        samples[i].rate = (20 * samples[i].rate + 6 * (samples[i - 1].rate + samples[i + 1].rate) +
                           3 * (samples[i - 2].rate + samples[i + 2].rate) +
                           2 * (samples[i - 3].rate + samples[i + 3].rate)) /
                          42;
    }
}

}  // namespace

void openTimingLog(RenderContext& context, const char* path, double duration) {
    if (context.logStream.is_open()) context.logStream.close();
    delete[] context.logSamples;
    context.logSamples = nullptr;

    // A path that cannot be opened leaves the stream failed: everything written later is dropped.
    context.logStream.clear();
    context.logStream.open(path, std::ios::out | std::ios::trunc);

    const long long count = sampleCountFor(duration);
    context.logSamples = new (std::nothrow) TimingSample[count];
    context.logDuration = context.logSamples ? duration : 0.0;
    if (!context.logSamples) return;
    for (long long j = 0; j < count; ++j) context.logSamples[j].time = j * 0.1;
}

void recordTimingSample(RenderContext& context, double rate, double time, int tag) {
    if (!context.logSamples) return;
    const double index = std::trunc(time * samplesPerSecond);
    // Negative and NaN times have no sample either.
    if (!(index >= 0.0 && index < double(sampleCountFor(context.logDuration)))) return;
    context.logSamples[(long long)index] = TimingSample{time, rate, tag};
}

void writeTimingLog(RenderContext& context) {
    if (!context.logSamples) return;   // never opened
    const long long count = sampleCountFor(context.logDuration);
    std::ofstream& out = context.logStream;
    out << count << std::endl;
    smoothRates(context.logSamples, count);
    for (long long j = 0; j < count; ++j) {
        const TimingSample& sample = context.logSamples[j];
        out << sample.time << std::endl;
        out << sample.rate << std::endl;
        out << sample.tag << std::endl;
    }
    out.close();
    delete[] context.logSamples;
    context.logSamples = nullptr;
}
