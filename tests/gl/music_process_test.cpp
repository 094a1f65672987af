// The music rules of the real program, each in a process of its own: its exit status, what it
// says, and through SDL's disk driver what it played. The program runs from a folder of its
// own beside the build's data, with a music folder the test fills (or leaves empty).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/audio.h"
#include "support/program_run.h"
#include "support/show_process.h"
#include "support/vorbis_writer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::contentsOf;

namespace {

// Two tones per channel and a sweep, so every stretch of the output is recognisably the track's.
float trackAt(long long frame, int channel) {
    const double t = double(frame) / audio::outputRate;
    return float(0.3 * std::sin(2 * std::numbers::pi * (220.0 + 110.0 * channel) * t) +
                 0.1 * std::sin(2 * std::numbers::pi * 1234.5 * t * t));
}

std::vector<int16_t> pcmOf(const fs::path& path) {
    const std::string bytes = contentsOf(path);
    std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
    return samples;
}

class MusicProcess : public testing::Test {
protected:
    testsupport::PrivateDisplay display;
    testsupport::ProgramFolder program{ZENTHAR_BUILD_DIR};
    fs::path played = program.folder / "played.raw";

    void SetUp() override {
        ASSERT_TRUE(display.ready()) << "no X server of the test's own";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    }

    void writeTrack(double seconds) {
        ASSERT_TRUE(testsupport::writeVorbisFile(program.trackPath(), audio::outputRate, 2,
                                                 (long long)(seconds * audio::outputRate), trackAt));
        ASSERT_TRUE(audio::loadTrack(program.trackPath().c_str()));
    }

    // Runs the show until its music is heard, lets it play on for a while (pressing key first,
    // when one is given, and a second and a half before the end), then holds Esc.
    // Returns what the device was sent, from the track's first frame on; leading silence (the
    // paused device waiting for the start) is checked and dropped.
    std::vector<int16_t> playThenEsc(const std::vector<std::string>& extra,
                                     std::chrono::milliseconds playFor = 700ms, const std::string& key = "") {
        const pid_t pid = program.start(extra);
        EXPECT_GT(pid, 0);
        if (pid <= 0) return {};
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        auto musicHeard = [&] {
            const std::vector<int16_t> out = pcmOf(played);
            return std::any_of(out.begin(), out.end(), [](int16_t s) { return s != 0; });
        };
        while (!musicHeard() && waitpid(pid, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(100ms);
        std::this_thread::sleep_for(playFor);
        // The window may be gone before the key is released; xdotool's complaint about that is moot.
        std::vector<std::string> xdotool = {"xdotool", "search", "--sync", "--all", "--pid", std::to_string(pid),
                                            "--name", ".", "windowfocus", "--sync"};
        if (!key.empty()) xdotool.insert(xdotool.end(), {"key", key, "sleep", "1.5"});
        xdotool.insert(xdotool.end(), {"keydown", "Escape", "sleep", "1", "keyup", "Escape"});
        const pid_t keys = showprocess::startProgram(xdotool,
            {}, (program.folder / "xdotool.txt").string(),
            (program.folder / "xdotool-errors.txt").string());
        EXPECT_GT(keys, 0);
        EXPECT_EQ(testsupport::waitForProcess(pid, 60s), 0) << program.errorText();
        if (keys > 0) testsupport::waitForProcess(keys, 10s);

        const std::vector<int16_t> out = pcmOf(played);
        size_t first = 0;
        while (first < out.size() && out[first] == 0) ++first;
        first -= first % 2;
        return std::vector<int16_t>(out.begin() + first, out.end());
    }
};

// Each output frame is track frame trackFrame(i) under a volume that never rises again;
// returns the last volume.
int lastVolumeOf(const std::vector<int16_t>& out, const std::function<size_t(size_t)>& trackFrame) {
    const std::vector<int16_t>& track = audio::decodedTrack().samples;
    int volume = 255;
    for (size_t i = 0; 2 * i + 1 < out.size(); ++i) {
        const size_t j = trackFrame(i);
        auto matches = [&](int v) {
            return 2 * j + 1 < track.size() && out[2 * i] == track[2 * j] * v / 255 &&
                   out[2 * i + 1] == track[2 * j + 1] * v / 255;
        };
        while (volume > 0 && !matches(volume)) --volume;
        if (!matches(volume)) {
            ADD_FAILURE() << "output frame " << i << " is not track frame " << j << " at any volume up to " << volume;
            return -1;
        }
    }
    return volume;
}

TEST_F(MusicProcess, AudioInitialisationFailureSaysSoAndExitsWithOne) {
    writeTrack(2);
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(program.run(), 1);
    EXPECT_NE(program.errorText().find("Quillon 3. Zenthar !  : Problem initializing FMod. \nProgram will now exit.\n"),
              std::string::npos)
        << program.errorText();
}

TEST_F(MusicProcess, WithoutMusicNoAudioDeviceIsOpened) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // --start-part=5 jumps past the end: the show ends on its first frame.
    EXPECT_EQ(program.run({"--no-music", "--start-part=5"}), 0) << program.errorText();
    EXPECT_FALSE(fs::exists(played));
}

TEST_F(MusicProcess, CaptureDecodesTheTrackButOpensNoDevice) {
    const fs::path frame = program.folder / "frame.png";
    const std::vector<std::string> oneFrame = {"--frame=1", "--out=" + frame.string()};
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // Without the track a capture fails as the show does (asset_failures_test has every case).
    EXPECT_EQ(program.run(oneFrame), 1);
    EXPECT_NE(program.errorText().find("cannot load music//Marrowlight.ogg"), std::string::npos) << program.errorText();
    EXPECT_FALSE(fs::exists(frame));

    writeTrack(3);
    EXPECT_EQ(program.run(oneFrame), 0) << program.errorText();
    EXPECT_TRUE(fs::exists(frame));
    EXPECT_FALSE(fs::exists(played));
}

TEST_F(MusicProcess, EscFadesTheMusicToSilenceBeforeTheProgramEnds) {
    writeTrack(30);
    const std::vector<int16_t> out = playThenEsc({});
    ASSERT_GT(out.size(), size_t(2 * 4096));
    // The track from its first frame, at full volume until the fade, then silence for at
    // least the device's last buffer.
    EXPECT_EQ(lastVolumeOf(out, [](size_t i) { return i; }), 0);
    EXPECT_TRUE(std::all_of(out.end() - 2 * 1024, out.end(), [](int16_t s) { return s == 0; }));
    const std::vector<int16_t>& track = audio::decodedTrack().samples;
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * 4096, track.begin()));
}

TEST_F(MusicProcess, StartPartMovesTheMusicToItsTime) {
    // Room past 32.2 s for a slow machine's Esc and fade: the music must not run off the track.
    writeTrack(40);
    const std::vector<int16_t> out = playThenEsc({"--start-part=1"});
    const std::vector<int16_t>& track = audio::decodedTrack().samples;
    // The first frame jumps the show to 32.2 s: the device goes on from trunc(32.2 x 44100).
    const size_t target = size_t(32.2 * 44100);
    size_t cut = 0;
    while (2 * cut + 1 < out.size() && out[2 * cut] == track[2 * cut] && out[2 * cut + 1] == track[2 * cut + 1]) ++cut;
    ASSERT_GT(cut, 0u) << "the music does not start at the track's beginning";
    ASSERT_LT(cut, size_t(audio::outputRate)) << "no jump in the first second";
    ASSERT_GT(out.size(), 2 * (cut + 4096));
    EXPECT_EQ(lastVolumeOf(std::vector<int16_t>(out.begin() + 2 * cut, out.end()),
                           [&](size_t i) { return target + i; }),
              0);
}

TEST_F(MusicProcess, RightMovesTheMusicOnFiveSecondsToTheFrameThePictureLandsOn) {
    writeTrack(40);
    const std::vector<int16_t> out = playThenEsc({}, 700ms, "Right");
    const std::vector<int16_t>& track = audio::decodedTrack().samples;
    auto sameFrame = [&](size_t i, size_t j) {
        return 2 * j + 1 < track.size() && out[2 * i] == track[2 * j] && out[2 * i + 1] == track[2 * j + 1];
    };
    // The track from its start, silence while the seek draws, then one jump.
    size_t i = 0, position = 0;
    for (; 2 * i + 1 < out.size(); ++i) {
        if (out[2 * i] == 0 && out[2 * i + 1] == 0) continue;
        if (!sameFrame(i, position)) break;
        ++position;
    }
    ASSERT_LT(2 * i + 1, out.size()) << "no jump";
    size_t landed = position;
    while (landed < position + size_t(7 * audio::outputRate) && !sameFrame(i, landed)) ++landed;
    ASSERT_TRUE(sameFrame(i, landed)) << "the music after the key is not the track up to 7 s on from " << position;
    // Five seconds on from where the show was (the device runs a buffer or so ahead of the
    // picture), at the sample of the 60 fps frame the picture lands on: trunc(k / 60 x 44100).
    EXPECT_NEAR(double(landed) - double(position), 5.0 * audio::outputRate, 0.3 * audio::outputRate);
    const long long frame = std::llround(double(landed) * 60 / audio::outputRate);
    EXPECT_EQ(landed, size_t(std::trunc(double(frame) / 60 * audio::outputRate)));
    // And plays on from there to the Esc fade.
    EXPECT_EQ(lastVolumeOf(std::vector<int16_t>(out.begin() + 2 * i, out.end()), [&](size_t k) { return landed + k; }),
              0);
}

TEST_F(MusicProcess, ALoopMovesTheMusicBackToItsStartEachTime) {
    writeTrack(40);
    // --loop=10:11 takes the show to 10 s at once and back there each time it passes 11 s: the
    // device goes on from trunc(10 x 44100) each time and plays the track on from there, held
    // (silent) while the seek draws its frames.
    // Each pass back is a seek, which takes seconds on a slow or busy machine: play long enough
    // for a few of them.
    const std::vector<int16_t> out = playThenEsc({"--loop=10:11"}, 16000ms);
    const std::vector<int16_t>& track = audio::decodedTrack().samples;
    const size_t loopStart = size_t(10 * 44100);
    auto sameFrame = [&](size_t i, size_t j) {
        return 2 * j + 1 < track.size() && out[2 * i] == track[2 * j] && out[2 * i + 1] == track[2 * j + 1];
    };
    // Walks the output on the track, counting the frames of music between jumps; a frame that
    // does not go on from the last is a jump, which must land on the loop's start. The Esc fade
    // at the end is where the walk stops.
    std::vector<size_t> played;
    size_t position = 0, run = 0;
    for (size_t i = 0; 2 * i + 1 < out.size(); ++i) {
        if (out[2 * i] == 0 && out[2 * i + 1] == 0) continue;   // held during a seek
        if (sameFrame(i, position)) {
            ++position;
            ++run;
            continue;
        }
        if (!sameFrame(i, loopStart)) break;
        played.push_back(run);
        position = loopStart + 1;
        run = 1;
    }
    ASSERT_GE(played.size(), 3u) << "the start and at least two loops";
    EXPECT_LT(played[0], size_t(audio::outputRate)) << "the loop's start is taken at once";
    // Each pass plays the span once, and a frame or two of a slow machine more.
    for (size_t k = 1; k < played.size(); ++k) {
        EXPECT_GT(played[k], size_t(0.95 * audio::outputRate)) << k;
        EXPECT_LT(played[k], size_t(1.6 * audio::outputRate)) << k;
    }
}

}  // namespace
