// The music decodes to about 205 s of 44.1 kHz stereo, and its spectrum, read the way the
// show reads it, has bass hits where the glow flash reads band 7 and bright highs where the
// slices read bands 81 to 491, at the moments the choreography plans them. Its hits land on
// the choreography's cues, and the highs the slices read and the glow flash pulse on the
// generator's beats.

#include <gtest/gtest.h>

#include <kiss_fftr.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path trackPath = fs::path(ZENTHAR_BUILD_DIR) / "music" / "Marrowlight.ogg";
const fs::path generatorPath = fs::path(ZENTHAR_BUILD_DIR) / "tools" / "assetgen" / "zenthar-assetgen-music";
constexpr int rate = 44100;

double clamp(double x, double lo, double hi) { return std::min(hi, std::max(lo, x)); }

// Show time at which the scene clock reaches s: the composition's time-warp, stepped at
// 1 ms frames from scene time -4 at show time 0.
double showTimeAt(double s) {
    double r = 0, scene = -4;
    const double step = 0.001;
    while (scene < s && r < 300) {
        r += step;
        const double w = (0.7 + clamp(0.1 * (r - 21), 0, 0.3)) * (1 + clamp(0.1 * (r - 137), 0, 0.05)) *
                         (1 + clamp(0.12 * (r - 171), 0, 0.19)) * (1 + clamp(0.18 * (r - 150), 0, 0.175));
        scene += 1.13 * w * step;
    }
    return r;
}

struct Track {
    int channels = 0;
    long sampleRate = 0;
    std::vector<float> mono, left, right;
};

const Track& decodedTrack() {
    static const Track track = [] {
        Track t;
        OggVorbis_File file;
        if (ov_fopen(trackPath.c_str(), &file) != 0) return t;
        const vorbis_info* info = ov_info(&file, -1);
        t.channels = info->channels;
        t.sampleRate = info->rate;
        float** pcm = nullptr;
        int section = 0;
        for (long n; (n = ov_read_float(&file, &pcm, 4096, &section)) > 0;)
            for (long i = 0; i < n; ++i) {
                const float l = pcm[0][i], r = pcm[t.channels > 1 ? 1 : 0][i];
                t.left.push_back(l);
                t.right.push_back(r);
                t.mono.push_back(0.5f * (l + r));
            }
        ov_clear(&file);
        return t;
    }();
    return track;
}

// What the show sees at one moment: the 512-band spectrum of the last 1024 mono samples
// (Hann window, a full-scale sine at a band centre reads 1), smoothed as the composition
// smooths it, and the three quantities it drives.
struct ShowReading {
    double flash;     // glow flash strength from band 7
    double shift;     // mean slice shift from bands 81 to 320
    double narrow;    // mean slice narrowing from bands 251 to 491
};

class SpectrumReader {
public:
    SpectrumReader() : config(kiss_fftr_alloc(1024, 0, nullptr, nullptr)), window(1024), input(1024), output(513) {
        for (int i = 0; i < 1024; ++i) window[i] = float(0.5 - 0.5 * std::cos(2 * M_PI * i / 1023.0));
    }
    ~SpectrumReader() { kiss_fftr_free(config); }

    ShowReading at(const std::vector<float>& mono, double seconds) {
        const size_t end = size_t(seconds * rate);
        for (int i = 0; i < 1024; ++i) {
            const size_t k = end >= 1024 ? end - 1024 + size_t(i) : 0;
            input[i] = k < mono.size() ? mono[k] * window[i] : 0.f;
        }
        kiss_fftr(config, input.data(), output.data());
        double s[512];
        for (int k = 0; k < 512; ++k) s[k] = std::hypot(output[k].r, output[k].i) / 256.0;
        for (int pass = 0; pass < 2; ++pass)
            for (int k = 1; k < 511; ++k) s[k] = (s[k - 1] + 3 * s[k] + s[k + 1]) * 5 / 36;
        ShowReading r{clamp(45 * std::pow(s[7], 1.9), 0, 1), 0, 0};
        for (int j = 81; j <= 320; ++j) {
            r.shift += 195450 * std::pow(s[j], 3.2) / 240;
            r.narrow += 595450 * std::pow(s[j + 170], 2.9) / 240;
        }
        return r;
    }

private:
    kiss_fftr_cfg config;
    std::vector<float> window, input;
    std::vector<kiss_fft_cpx> output;
};

struct Window {
    const char* name;
    double fromScene, toScene;
    bool bassHits, brightHighs;
    bool glowOnBeat;   // the glow flash is struck on the beat (the show damps it in the breakdown)
};

// The plan of the composition in scene time, away from the transitions. Past the opening
// images every window strikes the slices' bands on the beat, the calmer ones more softly.
const Window plan[] = {
    {"opening images", -2, 7, false, false, false},
    {"title cards", 9, 20, false, false, true},
    {"first faces", 23, 58, false, false, true},
    {"cue 1 to cue 2", 76.5, 87.5, true, true, true},
    {"spikes, glow damped", 89, 104, false, true, false},
    {"cue 3 to cue 4", 107, 121.5, true, true, true},
    {"cue 4 to cue 5", 122.5, 132.5, true, true, true},
    {"faces again", 134, 144, false, false, true},
    {"the sun", 146, 174, true, true, true},
    {"first fade", 176.5, 180.5, false, false, true},
    {"return", 182, 214, true, true, true},
    {"closing", 216, 229, false, false, true},
};

struct WindowReading {
    double strongestFlash = 0, meanShift = 0, meanNarrow = 0;
};

WindowReading readWindow(SpectrumReader& reader, const std::vector<float>& mono, const Window& w) {
    WindowReading out;
    const double from = showTimeAt(w.fromScene), to = showTimeAt(w.toScene);
    int frames = 0;
    for (double t = from; t < to; t += 1.0 / 60, ++frames) {
        const ShowReading r = reader.at(mono, t);
        out.strongestFlash = std::max(out.strongestFlash, r.flash);
        out.meanShift += r.shift;
        out.meanNarrow += r.narrow;
    }
    out.meanShift /= std::max(frames, 1);
    out.meanNarrow /= std::max(frames, 1);
    return out;
}

// Onset strength around a moment: the summed rise of the magnitudes (log-compressed or
// linear) between consecutive 1024-sample Hann frames, every 128 samples, each frame dated
// at its centre. Returns the time of the strongest onset within `radius` of `centre`.
double strongestOnset(const std::vector<float>& mono, double centre, double radius, bool compressed) {
    kiss_fftr_cfg config = kiss_fftr_alloc(1024, 0, nullptr, nullptr);
    std::vector<float> input(1024);
    std::vector<kiss_fft_cpx> output(513);
    std::vector<double> previous(513, 0.0), magnitude(513);
    const long first = long((centre - radius) * rate) - 512 - 128, last = long((centre + radius) * rate) - 512;
    double best = -1, when = 0;
    for (long start = first; start <= last; start += 128) {
        for (int i = 0; i < 1024; ++i) {
            const long k = start + i;
            input[size_t(i)] = k >= 0 && size_t(k) < mono.size() ? float(mono[size_t(k)] * (0.5 - 0.5 * std::cos(2 * M_PI * i / 1024.0))) : 0.f;
        }
        kiss_fftr(config, input.data(), output.data());
        double flux = 0;
        for (int k = 0; k < 513; ++k) {
            const double m = std::hypot(output[size_t(k)].r, output[size_t(k)].i);
            magnitude[size_t(k)] = compressed ? std::log1p(100 * m) : m;
            flux += std::max(0.0, magnitude[size_t(k)] - previous[size_t(k)]);
        }
        previous.swap(magnitude);
        const double t = double(start + 512) / rate;
        if (start > first && std::fabs(t - centre) <= radius && flux > best) {
            best = flux;
            when = t;
        }
    }
    kiss_fftr_free(config);
    return when;
}

// Integrated loudness in LUFS of a stereo track: K-weighting (a high shelf near 1.7 kHz and
// a high-pass near 38 Hz, their analogue designs mapped to 44.1 kHz), mean square in blocks
// of 400 ms every 100 ms, blocks below -70 LUFS and then those 10 LU below the mean left out.
double integratedLoudness(const std::vector<float>& left, const std::vector<float>& right) {
    struct Biquad {
        double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double run(double x) {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            return y;
        }
    };
    auto shelf = [] {
        const double gain = 3.99984385397, q = 0.7071752369554193, k = std::tan(M_PI * 1681.9744509555319 / rate);
        const double vh = std::pow(10.0, gain / 20), vb = std::pow(vh, 0.4996667741545416), a0 = 1 + k / q + k * k;
        return Biquad{(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                      2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    };
    auto highPass = [] {
        const double q = 0.5003270373253953, k = std::tan(M_PI * 38.13547087613982 / rate), a0 = 1 + k / q + k * k;
        return Biquad{1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    };
    std::vector<double> power(left.size());
    for (const std::vector<float>* channel : {&left, &right}) {
        Biquad a = shelf(), b = highPass();
        for (size_t i = 0; i < channel->size(); ++i) {
            const double y = b.run(a.run((*channel)[i]));
            power[i] += y * y;
        }
    }
    const size_t block = rate * 4 / 10, step = rate / 10;
    std::vector<double> blocks;
    for (size_t at = 0; at + block <= power.size(); at += step) {
        double sum = 0;
        for (size_t i = at; i < at + block; ++i) sum += power[i];
        blocks.push_back(sum / block);
    }
    auto loudness = [](double meanSquare) { return -0.691 + 10 * std::log10(meanSquare); };
    auto gatedMean = [&](double gate) {
        double sum = 0;
        int count = 0;
        for (const double z : blocks)
            if (loudness(z) > gate) sum += z, ++count;
        return count ? sum / count : 0.0;
    };
    return loudness(gatedMean(loudness(gatedMean(-70)) - 10));
}

// The beat times the generator prints after its cue table.
std::vector<double> generatorBeats() {
    std::vector<double> beats;
    const std::string command = "'" + generatorPath.string() + "' --cue-table";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return beats;
    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0;) text.append(chunk, n);
    const size_t at = text.find("Beat times");
    if (at == std::string::npos) return beats;
    std::istringstream rest(text.substr(text.find('\n', at) + 1));
    for (double t; rest >> t;) beats.push_back(t);
    return beats;
}

}  // namespace

TEST(AssetMusic, DecodesToAbout205SecondsOf44kHzStereoWithoutClipping) {
    const Track& track = decodedTrack();
    ASSERT_FALSE(track.mono.empty()) << trackPath;
    EXPECT_EQ(track.sampleRate, rate);
    EXPECT_EQ(track.channels, 2);
    const double seconds = double(track.mono.size()) / rate;
    EXPECT_GE(seconds, 200.0);
    EXPECT_LE(seconds, 210.0);
    float peak = 0;
    for (size_t i = 0; i < track.left.size(); ++i) peak = std::max({peak, std::fabs(track.left[i]), std::fabs(track.right[i])});
    EXPECT_LE(peak, 1.0f);
    EXPECT_GE(peak, 0.3f) << "the track should be mastered to a real level";
}

TEST(AssetMusic, IsMasteredToAbout14LufsWithRoomBelowFullScaleForTheVideoEncoder) {
    const Track& track = decodedTrack();
    ASSERT_FALSE(track.mono.empty());
    EXPECT_NEAR(integratedLoudness(track.left, track.right), -14.0, 0.7);
    float peak = 0;
    for (size_t i = 0; i < track.left.size(); ++i) peak = std::max({peak, std::fabs(track.left[i]), std::fabs(track.right[i])});
    EXPECT_LE(peak, 0.84f) << "-1.5 dBFS leaves the AAC encode of a video its overshoot up to -1 dBTP";
}

TEST(AssetMusic, BassHitsAndBrightHighsFallWhereTheChoreographyPlansThem) {
    const Track& track = decodedTrack();
    ASSERT_FALSE(track.mono.empty());
    SpectrumReader reader;
    std::vector<WindowReading> readings;
    double brightShift = 0, brightNarrow = 0;
    int bright = 0;
    for (const Window& w : plan) {
        readings.push_back(readWindow(reader, track.mono, w));
        if (w.brightHighs) brightShift += readings.back().meanShift, brightNarrow += readings.back().meanNarrow, ++bright;
    }
    brightShift /= bright;
    brightNarrow /= bright;
    for (size_t i = 0; i < std::size(plan); ++i) {
        const Window& w = plan[i];
        const WindowReading& r = readings[i];
        SCOPED_TRACE(w.name);
        if (w.bassHits) {
            EXPECT_GE(r.strongestFlash, 0.3) << "bass hits should flash the glow";
        }
        if (w.brightHighs) {
            EXPECT_GE(r.meanNarrow, 0.004) << "bright highs should narrow the slices";
            EXPECT_GE(r.meanShift, 0.0004) << "bright highs should shift the slices";
        } else {
            EXPECT_LT(r.meanNarrow, brightNarrow) << "the slices should stay calmer here than where the highs are bright";
            EXPECT_LT(r.meanShift, brightShift) << "the slices should stay calmer here than where the highs are bright";
        }
    }
}

TEST(AssetMusic, TheFlashMomentCarriesAStrongHit) {
    const Track& track = decodedTrack();
    ASSERT_FALSE(track.mono.empty());
    SpectrumReader reader;
    const double flash = showTimeAt(113.1);
    double strongest = 0;
    for (double t = flash; t < flash + 0.2; t += 1.0 / 120) strongest = std::max(strongest, reader.at(track.mono, t).flash);
    EXPECT_GE(strongest, 0.4);
}

TEST(AssetMusic, EndsInSilenceAfterTheClosingWipe) {
    const Track& track = decodedTrack();
    ASSERT_GT(track.mono.size(), size_t(204 * rate));
    double energy = 0;
    for (size_t i = size_t(203.6 * rate); i < track.mono.size(); ++i) energy += double(track.mono[i]) * track.mono[i];
    EXPECT_LT(std::sqrt(energy / double(track.mono.size() - size_t(203.6 * rate))), 1e-3);
}

TEST(AssetMusic, EveryCueIsTheStrongestOnsetAroundIt) {
    const Track& track = decodedTrack();
    ASSERT_FALSE(track.mono.empty());
    // Scene times of the cues; the window of 0.6 s either side holds the beats next to each.
    const struct {
        const char* name;
        double scene;
    } cues[] = {{"opening", 8},  {"faces", 21}, {"reveal", 60},  {"cue 1", 75.25}, {"cue 2", 88},  {"cue 3", 106},
                {"flash", 113.1}, {"cue 4", 122}, {"cue 5", 133}, {"sun", 145},     {"return", 181}, {"closing", 215}};
    for (const auto& cue : cues) {
        SCOPED_TRACE(cue.name);
        const double at = showTimeAt(cue.scene);
        for (const bool compressed : {true, false})
            EXPECT_NEAR(strongestOnset(track.mono, at, 0.6, compressed), at, 0.02) << (compressed ? "log flux" : "linear flux");
    }
}

TEST(AssetMusic, TheTempoMapPutsABeatOnEveryCueAndTheSliceBandsPulseOnIt) {
    const std::vector<double> beats = generatorBeats();
    ASSERT_GT(beats.size(), 350u) << "the cue table should end with the tempo map's beat times";
    EXPECT_LE(beats.front(), 0.5);
    EXPECT_GE(beats.back(), 205.0);
    for (size_t i = 1; i < beats.size(); ++i) {
        ASSERT_GT(beats[i] - beats[i - 1], 0.45) << "beat " << i;
        ASSERT_LT(beats[i] - beats[i - 1], 0.55) << "beat " << i;
    }
    for (const double scene : {8.0, 21.0, 39.18, 60.0, 75.25, 88.0, 106.0, 113.1, 122.0, 133.0, 145.0, 175.0, 181.0, 215.0, 230.0}) {
        const double at = showTimeAt(scene);
        const auto nearest = std::min_element(beats.begin(), beats.end(), [at](double a, double b) { return std::fabs(a - at) < std::fabs(b - at); });
        EXPECT_NEAR(*nearest, at, 0.002) << "scene time " << scene;
    }

    // Past the opening images most of the slice shift comes in the first fifth of a beat, and
    // where the glow follows the beat its flash is on average at least twice as strong there
    // as in the rest of the beat.
    const Track& track = decodedTrack();
    ASSERT_FALSE(track.mono.empty());
    SpectrumReader reader;
    for (const Window& w : plan) {
        if (!w.brightHighs && !w.glowOnBeat) continue;
        SCOPED_TRACE(w.name);
        double early = 0, all = 0, flashEarly = 0, flashRest = 0;
        int earlyFrames = 0, restFrames = 0;
        for (double t = showTimeAt(w.fromScene); t < showTimeAt(w.toScene); t += 1.0 / 60) {
            const auto next = std::upper_bound(beats.begin(), beats.end(), t);
            ASSERT_TRUE(next != beats.begin() && next != beats.end());
            const double phase = (t - next[-1]) / (next[0] - next[-1]);
            const ShowReading r = reader.at(track.mono, t);
            all += r.shift;
            if (phase < 0.2) early += r.shift, flashEarly += r.flash, ++earlyFrames;
            else flashRest += r.flash, ++restFrames;
        }
        EXPECT_GE(early / all, 0.6) << "slice shift on the beat";
        if (w.glowOnBeat) {
            EXPECT_GE(flashEarly / earlyFrames, 2 * flashRest / restFrames) << "glow flash on the beat";
        }
    }
}
