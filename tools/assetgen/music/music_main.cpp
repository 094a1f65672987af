// Composes the show's music and writes it as Ogg Vorbis. With --cue-table it prints where
// the show's cues fall in the music, and the tempo map's beat times, instead.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "music/arrangement.h"
#include "music/show_timing.h"
#include "music/vorbis_writer.h"

namespace {

// Tracks are summed as fixed-point integers: integer addition does not depend on the order
// the worker threads finish in, so the mix is the same on every run.
constexpr double busScale = 1 << 20;

struct Bus {
    std::vector<int32_t> left, right;
    explicit Bus(size_t frames) : left(frames, 0), right(frames, 0) {}
    // Adds the source at a gain, converting a block at a time outside the lock so that
    // workers hold it only for the integer additions.
    void add(const StereoBuffer& source, double gain, std::mutex& lock) {
        constexpr size_t block = 1 << 16;
        std::vector<int32_t> l(block), r(block);
        const double scale = gain * busScale;
        for (size_t at = 0; at < source.frames(); at += block) {
            const size_t n = std::min(block, source.frames() - at);
            for (size_t i = 0; i < n; ++i) {
                l[i] = int32_t(std::nearbyint(source.left[at + i] * scale));
                r[i] = int32_t(std::nearbyint(source.right[at + i] * scale));
            }
            std::lock_guard<std::mutex> hold(lock);
            for (size_t i = 0; i < n; ++i) {
                left[at + i] += l[i];
                right[at + i] += r[i];
            }
        }
    }
    StereoBuffer toFloat() const {
        StereoBuffer out(left.size());
        for (size_t i = 0; i < left.size(); ++i) {
            out.left[i] = float(left[i] / busScale);
            out.right[i] = float(right[i] / busScale);
        }
        return out;
    }
};

// A look-ahead limiter. Each frame needs at most the gain that keeps its peak, and the peak
// halfway to the next frame (cubic estimate), under the ceiling; the gain applied is that need
// eased over a 3 ms window around every loud frame, so it has already fallen when the peak
// arrives, and it recovers over about 80 ms. Unlike clipping it adds no harmonics, which the
// encoders would turn into overshoot above the ceiling.
void limit(std::vector<float>& left, std::vector<float>& right, double ceiling) {
    const size_t n = left.size();
    constexpr size_t radius = 64;
    auto at = [](const std::vector<float>& x, size_t i) { return i < x.size() ? double(x[i]) : 0.0; };
    std::vector<float> need(n);
    for (size_t i = 0; i < n; ++i) {
        double peak = 0;
        for (const std::vector<float>* x : {&left, &right}) {
            const double mid = (9 * (at(*x, i) + at(*x, i + 1)) - at(*x, i - 1) - at(*x, i + 2)) / 16;
            peak = std::max({peak, std::fabs(at(*x, i)), std::fabs(mid)});
        }
        need[i] = float(peak > ceiling ? ceiling / peak : 1.0);
    }
    // The least need within the radius of each frame (a sliding minimum over a queue of
    // candidates), then its mean over the same radius: every frame of the mean's window sees
    // the frame in the middle, so the eased gain never exceeds any frame's need.
    std::vector<float> least(n);
    std::vector<size_t> queue(n);
    size_t head = 0, tail = 0;
    for (size_t i = 0; i < n + radius; ++i) {
        if (i < n) {
            while (tail > head && need[queue[tail - 1]] >= need[i]) --tail;
            queue[tail++] = i;
        }
        if (i < radius) continue;
        const size_t centre = i - radius;
        while (queue[head] + radius < centre) ++head;
        least[centre] = need[queue[head]];
    }
    const double release = 1 - std::exp(-1.0 / (0.08 * sampleRate));
    double sum = 0, gain = 1;
    for (size_t i = 0; i < n + radius; ++i) {
        if (i < n) sum += least[i];
        if (i >= 2 * radius + 1) sum -= least[i - 2 * radius - 1];
        if (i < radius) continue;
        const size_t centre = i - radius;
        const double window = double(std::min(i, n - 1) - (centre >= radius ? centre - radius : 0) + 1);
        gain = std::min(sum / window, gain + (1 - gain) * release);
        left[centre] = float(left[centre] * gain);
        right[centre] = float(right[centre] * gain);
    }
}

// Pushes a track down on every kick and lets it swell back, so that pads breathe with the
// groove and the kick stays clear.
void duckUnderKicks(StereoBuffer& buffer, const std::vector<Note>& kicks, double depth) {
    std::vector<float> gain(buffer.frames(), 1.f);
    for (const Note& kick : kicks) {
        const size_t start = size_t(kick.start * sampleRate);
        for (size_t k = 0; k < size_t(0.45 * sampleRate) && start + k < gain.size(); ++k) {
            const double t = double(k) / sampleRate;
            const double dip = depth * (t < 0.01 ? t / 0.01 : std::exp(-(t - 0.01) / 0.12));
            gain[start + k] = float(std::min(double(gain[start + k]), 1 - dip));
        }
    }
    for (size_t i = 0; i < buffer.frames(); ++i) {
        buffer.left[i] *= gain[i];
        buffer.right[i] *= gain[i];
    }
}

void printCueTable() {
    std::printf("| Cue | Scene time S | Show time (s) |\n|---|---|---|\n");
    for (int i = 0; i < musicCueCount; ++i)
        std::printf("| %s | %g | %.2f |\n", musicCues[i].name, musicCues[i].sceneTime, showTimeAtScene(musicCues[i].sceneTime));
    std::printf("\n| Section | Starts at show time (s) |\n|---|---|\n");
    for (const Section& s : arrangeSections()) std::printf("| %s | %.3f |\n", s.name, beatTime(s.startBeat));
    const std::vector<double>& beats = tempoMap();
    std::printf("\nBeat times (s), beat 0 first, eight to a line:\n");
    for (size_t i = 0; i < beats.size(); ++i) std::printf("%.4f%s", beats[i], i % 8 == 7 || i + 1 == beats.size() ? "\n" : " ");
}

// Fades in while the letterbox bars open and out to silence after the last chord.
double masterEnvelope(double t) {
    const double in = std::min(1.0, t / 4.0);
    const double out = std::clamp((203.5 - t) / 6.0, 0.0, 1.0);
    return in * in * out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--cue-table") == 0) {
        printCueTable();
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.ogg | --cue-table\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    try {
        // A bare file name is written in the current folder, which needs no creating.
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder);
        const size_t frames = size_t(trackSeconds * sampleRate);
        const std::vector<Track> tracks = composeTracks();
        Bus dry(frames), send(frames);
        std::mutex busLock;
        std::atomic<size_t> nextTrack{0};
        auto work = [&] {
            for (size_t i = nextTrack++; i < tracks.size(); i = nextTrack++) {
                const Track& track = tracks[i];
                StereoBuffer buffer(frames);
                const auto t0 = std::chrono::steady_clock::now();
                for (const Note& note : track.notes) track.instrument(buffer, note);
                if (std::getenv("ASSETGEN_TIMING"))
                    std::fprintf(stderr, "%s: %zu notes %.2fs\n", track.name.c_str(), track.notes.size(),
                                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
                if (track.duck > 0)
                    for (const Track& other : tracks)
                        if (other.instrument == kick) duckUnderKicks(buffer, other.notes, track.duck);
                if (track.echo > 0) pingPongDelay(buffer, 0.375, track.echo, 3500);
                dry.add(buffer, track.gain, busLock);
                if (track.reverbSend > 0) send.add(buffer, track.gain * track.reverbSend, busLock);
            }
        };
        const unsigned workers = std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
        std::vector<std::thread> pool;
        for (unsigned w = 0; w < workers; ++w) pool.emplace_back(work);
        for (std::thread& t : pool) t.join();

        StereoBuffer wet = send.toFloat();
        {
            const Reverb reverb(0.82, 0.35);
            std::thread right([&] { reverb.processChannel(wet.right, 23); });
            reverb.processChannel(wet.left, 0);
            right.join();
        }
        StereoBuffer mix = dry.toFloat();

        std::vector<float> left(frames), right(frames);
        double peak = 0;
        for (size_t i = 0; i < frames; ++i) {
            const double e = masterEnvelope(double(i) / sampleRate);
            left[i] = float((mix.left[i] + 0.9 * wet.left[i]) * e);
            right[i] = float((mix.right[i] + 0.9 * wet.right[i]) * e);
            peak = std::max(peak, double(std::max(std::fabs(left[i]), std::fabs(right[i]))));
        }
        // Master level, then the limiter: its ceiling leaves the encoders room for their
        // overshoot, so that the track, and the show's video, peak below -1 dBTP.
        const double drive = 0.58;
        for (size_t i = 0; i < frames; ++i) {
            left[i] = float(left[i] * drive);
            right[i] = float(right[i] * drive);
        }
        limit(left, right, 0.66);
        std::fprintf(stderr, "zenthar-assetgen-music: peak before limiting %.3f\n", peak);
        const auto encodeStart = std::chrono::steady_clock::now();
        writeOggVorbis(path, left, right, 0.6f, "Marrowlight");
        if (std::getenv("ASSETGEN_TIMING"))
            std::fprintf(stderr, "encode: %.2fs\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - encodeStart).count());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zenthar-assetgen-music: %s\n", error.what());
        return 1;
    }
    return 0;
}
