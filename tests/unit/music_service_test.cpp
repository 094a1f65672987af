// The show's music service: its failure rules, the run options it obeys and the spectrum it
// hands the frame driver.

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/audio/audio.h"
#include "platform/display/message_box.h"
#include "runtime/music_service.h"
#include "runtime/run_options.h"
#include "runtime/show_clock.h"
#include "support/vorbis_writer.h"
#include "toolkit/frame_inputs.h"

namespace {

using namespace std::chrono_literals;

// A tone at band 50 that starts one second into the track.
float lateToneAt(long long frame, int) {
    if (frame < musicSampleRate) return 0.0f;
    return float(0.5 * std::sin(2 * std::numbers::pi * 50.0 * double(frame) / audio::spectrumWindow));
}

// Runs from a folder of its own holding (or not) music//Marrowlight.ogg, as the program runs
// from its own folder.
class MusicService : public testing::Test {
protected:
    testsupport::TempDir dir;
    std::filesystem::path previous = std::filesystem::current_path();
    RunOptions options;
    double showTime = 0.0;

    void SetUp() override {
        std::filesystem::current_path(dir.path);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        display::setDialogPolicy(display::DialogPolicy::yes);   // never wait on a box
    }
    void TearDown() override {
        closeMusic(options);
        audio::shutDown();
        std::filesystem::current_path(previous);
    }

    // Starts the music; the outcome and what was said on stderr.
    std::pair<ShowOutcome, std::string> start() {
        testing::internal::CaptureStderr();
        const ShowOutcome outcome = startMusic(options);
        return {outcome, testing::internal::GetCapturedStderr()};
    }

    void writeTrack() {
        std::filesystem::create_directory("music");
        ASSERT_TRUE(testsupport::writeVorbisFile("music/Marrowlight.ogg", musicSampleRate, 2,
                                                 2 * musicSampleRate, lateToneAt));
    }
};

TEST_F(MusicService, AudioInitialisationFailureShowsItsMessageAndEndsWithOne) {
    writeTrack();
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const auto [outcome, said] = start();
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(said, "Quillon 3. Zenthar !  : Problem initializing FMod. \nProgram will now exit.\n");
}

TEST_F(MusicService, MissingOrUnreadableTrackEndsWithOneAndSaysWhy) {
    const auto [missing, saidMissing] = start();
    EXPECT_TRUE(missing.ended);
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(saidMissing, "zenthar: cannot load music//Marrowlight.ogg: No such file or directory\n");
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the failed start shuts the audio down";

    std::filesystem::create_directory("music");
    std::ofstream("music/Marrowlight.ogg") << "not a Vorbis stream";
    const auto [unreadable, saidUnreadable] = start();
    EXPECT_TRUE(unreadable.ended);
    EXPECT_EQ(unreadable.exitStatus, 1);
    EXPECT_EQ(saidUnreadable, "zenthar: cannot load music//Marrowlight.ogg: not an Ogg Vorbis file\n");

    // An audio failure comes first: it is reported even without the track.
    std::filesystem::remove("music/Marrowlight.ogg");
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const auto [noDevice, saidNoDevice] = start();
    EXPECT_EQ(noDevice.exitStatus, 1);
    EXPECT_NE(saidNoDevice.find("Problem initializing FMod"), std::string::npos);
}

TEST_F(MusicService, WithMusicOffNothingTouchesAudio) {
    options.musicEnabled = false;
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(startMusic(options).ended);   // neither the bad driver nor the missing track ends the show
    seekMusic(options, 1000);
    setMusicVolume(options, 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    float bands[spectrumBands];
    std::fill(bands, bands + spectrumBands, 1.0f);
    copySpectrum(options, showTime, bands);
    for (const float band : bands) EXPECT_EQ(band, 0.0f);
    closeMusic(options);
}

TEST_F(MusicService, PlaysSeeksAndCloses) {
    writeTrack();
    ASSERT_FALSE(startMusic(options).ended);
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    std::this_thread::sleep_for(100ms);
    EXPECT_GT(audio::playPosition(), 0);
    EXPECT_LT(audio::playPosition(), musicSampleRate);
    seekMusic(options, musicSampleRate + 4410);
    std::this_thread::sleep_for(150ms);
    float bands[spectrumBands];
    copySpectrum(options, showTime, bands);
    EXPECT_GT(audio::playPosition(), musicSampleRate + 4410);
    EXPECT_NEAR(bands[50], 0.5, 0.025) << "the spectrum is of what plays after the seek";
    closeMusic(options);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST_F(MusicService, AShowOnASteadyClockTakesTheSpectrumAtItsTimeNotTheDevices) {
    writeTrack();
    ASSERT_FALSE(startMusic(options).ended);
    float bands[spectrumBands];
    showTime = 1.5;   // the device is still in the silence before the tone
    copySpectrum(options, showTime, bands, true);
    EXPECT_LT(audio::playPosition(), musicSampleRate);
    EXPECT_EQ(std::max_element(bands, bands + spectrumBands) - bands, 50);
    EXPECT_NEAR(bands[50], 0.5, 0.025);
    closeMusic(options);
}

TEST_F(MusicService, CaptureTakesTheSpectrumFromTheTrackAtTheShowTime) {
    writeTrack();
    options.framePng = "frame.png";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);   // no device is opened, so none can fail
    ASSERT_FALSE(startMusic(options).ended);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);

    float bands[spectrumBands];
    showTime = 0.5;   // silence: the tone starts at 1 s
    copySpectrum(options, showTime, bands);
    EXPECT_EQ(*std::max_element(bands, bands + spectrumBands), 0.0f);

    showTime = 1.5;
    copySpectrum(options, showTime, bands);
    EXPECT_EQ(std::max_element(bands, bands + spectrumBands) - bands, 50);
    EXPECT_NEAR(bands[50], 0.5, 0.025);

    // Past the end of the track, silence again.
    showTime = 200.0;
    copySpectrum(options, showTime, bands);
    EXPECT_EQ(*std::max_element(bands, bands + spectrumBands), 0.0f);
}

}  // namespace
