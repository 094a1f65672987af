#include "runtime/timing_log.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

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

void openTimingLog(TimingLog& log, const char* path, double duration) {
    log.path = path;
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

bool writeTimingLog(TimingLog& log, std::string& problem) {
    if (!log.open) return true;
    smoothRates(log.samples);
    const std::filesystem::path target(log.path);
    const std::filesystem::path temporary =
        target.parent_path() / ("." + target.filename().string() + ".tmp");
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::symlink_status(target, error).type();
    if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular) {
        // Renaming over a device, a folder or a link would replace it with the log.
        log.samples = {};
        log.open = false;
        problem = log.path + ": not a regular file";
        return false;
    }
    std::filesystem::remove(temporary, error);   // never written through a file or link left there
    bool written = false;
    errno = 0;
    {
        std::ofstream out(temporary, std::ios::out | std::ios::trunc);
        if (out) {
            out << log.samples.size() << std::endl;
            for (const TimingSample& sample : log.samples) {
                out << sample.time << std::endl;
                out << sample.rate << std::endl;
                out << sample.tag << std::endl;
            }
            out.close();
            written = !out.fail();
        }
    }
    const int reason = errno;
    log.samples = {};
    log.open = false;
    if (!written) {
        std::filesystem::remove(temporary, error);
        problem = log.path + ": " + (reason != 0 ? std::strerror(reason) : "cannot be written");
        return false;
    }
    std::filesystem::rename(temporary, target, error);
    if (error) {
        problem = log.path + ": " + error.message();
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}
