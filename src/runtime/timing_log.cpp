#include "runtime/timing_log.h"

#include <cmath>
#include <ostream>

namespace {

constexpr double samplesPerSecond = 10.0;

// trunc(duration x 10); a duration that is not a positive number logs nothing.
size_t sampleCountFor(double duration) {
    const double count = duration * samplesPerSecond;
    if (!(count >= 1.0)) return 0;
    return size_t(count);
}

// Weights 2, 3, 6, 20, 6, 3, 2 over rate[i-3..i+3]; the pass runs in place, so the three
// rates before i are already smoothed.
void smoothRates(std::vector<TimingSample>& samples) {
    const long long count = (long long)samples.size();
    for (long long i = 3; i <= count - 4; ++i) {
        samples[i].rate = (20 * samples[i].rate + 6 * (samples[i - 1].rate + samples[i + 1].rate) +
                           3 * (samples[i - 2].rate + samples[i + 2].rate) +
                           2 * (samples[i - 3].rate + samples[i + 3].rate)) /
                          42;
    }
}

}  // namespace

TimingLog& timingLog() {
    static TimingLog log;
    return log;
}

void openTimingLog(TimingLog& log, const char* path, double duration) {
    if (log.stream.is_open()) log.stream.close();

    // A path that cannot be opened leaves the stream failed: everything written later is dropped.
    log.stream.clear();
    log.stream.open(path, std::ios::out | std::ios::trunc);

    log.samples.assign(sampleCountFor(duration), TimingSample{});
    log.open = true;
    for (size_t j = 0; j < log.samples.size(); ++j) log.samples[j].time = double(j) * 0.1;
}

void recordTimingSample(TimingLog& log, double rate, double time, int tag) {
    const double index = std::trunc(time * samplesPerSecond);
    // Negative and NaN times have no sample either.
    if (!(index >= 0.0 && index < double(log.samples.size()))) return;
    log.samples[size_t(index)] = TimingSample{time, rate, tag};
}

void writeTimingLog(TimingLog& log) {
    if (!log.open) return;
    std::ofstream& out = log.stream;
    out << log.samples.size() << std::endl;
    smoothRates(log.samples);
    for (const TimingSample& sample : log.samples) {
        out << sample.time << std::endl;
        out << sample.rate << std::endl;
        out << sample.tag << std::endl;
    }
    out.close();
    log.samples = {};
    log.open = false;
}
