// Decode throughput of our JPEG decoder against libjpeg-turbo on the same 1024 x 1024
// photo-like files, both to RGBX. Each of our runs also reports the ratio of the two
// (ours / libjpeg-turbo in throughput, higher is better) as "vs_turbo", and the table after
// the run lists those ratios.
//
//   build-<dir>/bench/jpeg_bench --benchmark_min_time=1

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "assets/byte_stream.h"
#include "assets/jpeg_decoder.h"

namespace {

constexpr int side = 1024;
constexpr int quality = 90;

// Soft shading, several octaves of texture, sensor noise and some hard-edged shapes.
std::vector<uint8_t> photoLikeRgb() {
    // The seed below is fixed, so every run encodes and decodes the same picture.
    std::vector<uint8_t> pixels(size_t(side) * side * 3);
    uint32_t state = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double u = x / double(side), v = y / double(side);
            // A disc of radius 0.18 around (0.6, 0.4), or an upright bar reaching down to the
            // bottom edge.
            const bool shape = std::hypot(u - 0.6, v - 0.4) < 0.18 || (u > 0.1 && u < 0.3 && v > 0.55);
            for (int c = 0; c < 3; ++c) {
                // The unsigned arithmetic wraps modulo 2^32. The top four bits give 0 to 15, which
                // the noise term below shifts to -8 to 7.
                state = state * 1664525u + 1013904223u;
                double value = 110 + 60 * std::sin(3 * u + c) * std::cos(2 * v) +
                               18 * std::sin(37 * u + 11 * v + c) + 8 * std::sin(151 * u * v + 3 * c) +
                               double(int(state >> 28) - 8);
                // Inside a shape the shading and noise are replaced, not added to; the channels
                // centre on 200, 150 and 100.
                if (shape)
                    value = 200 - 50 * c + 10 * std::sin(60 * v);
                // With these amplitudes the value stays between 16 and 210; the clamp matters only
                // if they are raised, when narrowing to a byte would wrap.
                pixels[(size_t(y) * side + x) * 3 + c] = uint8_t(std::clamp(int(value), 0, 255));
            }
        }
    return pixels;
}

struct FileCase {
    const char* name;
    int subsampling;
    int flags;
};

// The position in this table is the benchmark argument. A new entry also needs a larger files
// array in encodedFile and wider DenseRange calls.
const FileCase fileCases[] = {
    {"baseline_420", TJSAMP_420, 0},
    {"baseline_444", TJSAMP_444, 0},
    {"progressive_420", TJSAMP_420, TJFLAG_PROGRESSIVE},
};

// Encodes a case on first request and keeps it, an empty vector meaning not yet encoded. The
// returned reference stays valid for the whole run, which MemoryStream relies on.
const std::vector<uint8_t>& encodedFile(int index) {
    static std::vector<uint8_t> files[3];
    if (files[index].empty()) {
        static const std::vector<uint8_t> pixels = photoLikeRgb();
        tjhandle handle = tjInitCompress();
        // A null buffer makes TurboJPEG allocate the output itself, so it must go back through
        // tjFree once copied.
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        tjCompress2(handle, pixels.data(), side, 0, side, TJPF_RGB, &buffer, &size,
                    fileCases[index].subsampling, quality, fileCases[index].flags);
        files[index].assign(buffer, buffer + size);
        tjFree(buffer);
        tjDestroy(handle);
    }
    return files[index];
}

// Holds a reference to the bytes, not a copy, so the vector must outlive the stream and keep its
// contents.
class MemoryStream : public ByteStream {
public:
    explicit MemoryStream(const std::vector<uint8_t>& bytes) : bytes(bytes) {}
    int read(unsigned char* buffer, int maxBytes, bool* endOfData) override {
        const size_t count = std::min(size_t(maxBytes), bytes.size() - position);
        std::memcpy(buffer, bytes.data() + position, count);
        position += count;
        // The end is flagged by the read that delivers the last byte: 100 bytes read 64 at a time
        // give 64, then 36 with the flag set.
        if (position == bytes.size())
            *endOfData = true;
        return int(count);
    }

private:
    const std::vector<uint8_t>& bytes;
    size_t position = 0;
};

// Decodes the whole image into out (RGBX); false on any failure.
bool decodeOurs(const std::vector<uint8_t>& file, std::vector<uint8_t>& out) {
    MemoryStream stream(file);
    auto decoder = JpegDecoder::open(stream);
    if (decoder->errorCode() || decoder->beginDecoding())
        return false;
    const unsigned char* line = nullptr;
    int length = 0;
    // A non-zero result ends the loop both after the last row and on an error; errorCode below
    // tells the two apart. The row length in bytes also serves as the stride in out.
    for (int y = 0; decoder->decodeLine(&line, &length) == 0; ++y)
        std::memcpy(&out[size_t(y) * length], line, size_t(length));
    return decoder->errorCode() == 0;
}

bool decodeTurbo(tjhandle handle, const std::vector<uint8_t>& file, std::vector<uint8_t>& out) {
    // The 0 is the pitch, meaning rows packed without padding, the same layout that decodeOurs
    // writes.
    return tjDecompress2(handle, file.data(), (unsigned long)file.size(), out.data(), side, 0, side,
                         TJPF_RGBX, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) == 0;
}

// Best-of-N decode times of both decoders, taken alternately so that a busy machine slows
// both alike; the ratio is libjpeg-turbo's time over ours (higher is better for us).
double ratioToTurbo(const std::vector<uint8_t>& file, std::vector<uint8_t>& out) {
    using Clock = std::chrono::steady_clock;
    tjhandle handle = tjInitDecompress();
    // Starts above any real time, so the first round replaces both values.
    double bestOurs = 1e30, bestTurbo = 1e30;
    for (int round = 0; round < 40; ++round) {
        const auto start = Clock::now();
        decodeOurs(file, out);
        const auto middle = Clock::now();
        decodeTurbo(handle, file, out);
        const auto end = Clock::now();
        // Keeping the minimum drops rounds that were interrupted by other work.
        bestOurs = std::min(bestOurs, std::chrono::duration<double>(middle - start).count());
        bestTurbo = std::min(bestTurbo, std::chrono::duration<double>(end - middle).count());
    }
    tjDestroy(handle);
    // For example, 4 ms for libjpeg-turbo against 5 ms for ours gives 0.8.
    return bestTurbo / bestOurs;
}

void ourDecoder(benchmark::State& state) {
    const std::vector<uint8_t>& file = encodedFile(int(state.range(0)));
    std::vector<uint8_t> out(size_t(side) * side * 4);
    for (auto _ : state) {
        if (!decodeOurs(file, out)) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(fileCases[state.range(0)].name);
    // kIsRate divides the megapixels by the elapsed time; one image counts as about 1.05.
    state.counters["Mpix/s"] = benchmark::Counter(double(state.iterations()) * side * side / 1e6,
                                                  benchmark::Counter::kIsRate);
    // Runs after the timed loop, so its 40 rounds lengthen the benchmark but do not enter its
    // reported time.
    state.counters["vs_turbo"] = ratioToTurbo(file, out);
    state.counters["file_KiB"] = double(file.size()) / 1024;
}

void turboDecoder(benchmark::State& state) {
    const std::vector<uint8_t>& file = encodedFile(int(state.range(0)));
    std::vector<uint8_t> out(size_t(side) * side * 4);
    // One handle serves all iterations, so creating it is not timed.
    tjhandle handle = tjInitDecompress();
    for (auto _ : state) {
        decodeTurbo(handle, file, out);
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(handle);
    state.SetLabel(fileCases[state.range(0)].name);
    state.counters["Mpix/s"] = benchmark::Counter(double(state.iterations()) * side * side / 1e6,
                                                  benchmark::Counter::kIsRate);
}

BENCHMARK(ourDecoder)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(turboDecoder)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Prints ours / libjpeg-turbo per file after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Prints the usual rows, then picks out the ratios for Finalize.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Only ourDecoder sets vs_turbo, and at() would throw for a run without it, so other
            // runs must be passed over first.
            if (run.run_name.function_name != "ourDecoder" || run.error_occurred)
                continue;
            ratios.push_back({run.report_label, run.counters.at("vs_turbo")});
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nthroughput ours / libjpeg-turbo (RGBX; turbo with its fast integer transform and\n"
                    "fast upsampling; best of 40 alternating decodes each):\n");
        for (const auto& [name, ratio] : ratios)
            std::printf("  %-16s %.2f\n", name.c_str(), ratio);
    }

private:
    std::vector<std::pair<std::string, double>> ratios;
};

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the custom reporter can be handed to the run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
