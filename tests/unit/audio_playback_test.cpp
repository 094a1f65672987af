// The audio layer on real files and a real device: SDL's disk driver writes everything the
// device was sent to a file, which the tests read back.

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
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
#include "platform/audio/track_decoder.h"
#include "support/vorbis_writer.h"

namespace {

using namespace std::chrono_literals;

// Deterministic noise: every stretch of a few hundred frames occurs once, so a stretch of
// the output tells where in the track it came from.
float noiseAt(long long frame, int channel) {
    uint32_t state = uint32_t(frame * 2 + channel) * 2654435761u;
    state ^= state >> 15;
    state *= 2246822519u;
    state ^= state >> 13;
    return (float(state & 0xffff) / 65535.0f - 0.5f) * 0.6f;
}

float toneAt(double band, double amplitude, long long frame) {
    return float(amplitude * std::sin(2 * std::numbers::pi * band * double(frame) / audio::spectrumWindow));
}

std::vector<int16_t> readPcm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
    return samples;
}

class AudioPlayback : public testing::Test {
protected:
    testsupport::TempDir dir;
    std::string trackPath = dir.path + "/track.ogg";
    std::string outputPath = dir.path + "/played.raw";

    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", outputPath.c_str(), 1);
    }
    void TearDown() override { audio::shutDown(); }

    void startTrack(long long frames, const testsupport::SampleAt& sampleAt) {
        ASSERT_TRUE(testsupport::writeVorbisFile(trackPath, audio::outputRate, 2, frames, sampleAt));
        ASSERT_TRUE(audio::openDevice());
        ASSERT_TRUE(audio::loadTrack(trackPath.c_str()));
        audio::play();
    }

    // The device output as stereo frames, from the first frame that is the track's first:
    // before play() the paused device sends silence, which must be all there is before it.
    std::vector<int16_t> playedFromStart() {
        const std::vector<int16_t> out = readPcm(outputPath);
        const std::vector<int16_t>& track = audio::decodedTrack().samples;
        const size_t probe = 2 * 2048;
        for (size_t start = 0; start + probe <= out.size(); start += 2) {
            if (std::equal(track.begin(), track.begin() + probe, out.begin() + start)) {
                for (size_t i = 0; i < start; ++i) EXPECT_EQ(out[i], 0) << "sound before the start at " << i;
                return std::vector<int16_t>(out.begin() + start, out.end());
            }
            if (out[start] != 0 || out[start + 1] != 0) break;
        }
        ADD_FAILURE() << "the output does not begin with the track's first frames";
        return {};
    }
};

TEST_F(AudioPlayback, PlaysFromTheStartAndSeekLandsOnItsFrame) {
    startTrack(3 * audio::outputRate, noiseAt);
    std::this_thread::sleep_for(400ms);
    const long long target = 2 * audio::outputRate + 123;
    audio::seek(target);
    std::this_thread::sleep_for(300ms);
    audio::shutDown();

    // Expect track[0, cut) followed by track[target, ...) with nothing in between.
    const std::vector<int16_t> played = playedFromStart();
    const std::vector<int16_t>& track = audio::decodedTrack().samples;
    ASSERT_FALSE(played.empty());
    size_t cut = 0;
    while (cut < played.size() && played[cut] == track[cut]) ++cut;
    cut -= cut % 2;
    EXPECT_GT(cut, size_t(2 * 4096)) << "the seek came too early";
    EXPECT_LT(cut, size_t(2 * target));
    const size_t after = played.size() - cut;
    ASSERT_GT(after, size_t(2 * 4096)) << "too little was played after the seek";
    ASSERT_LE(2 * size_t(target) + after, track.size());
    EXPECT_TRUE(std::equal(played.begin() + cut, played.end(), track.begin() + 2 * target))
        << "after the seek the output is not the track from frame " << target;
}

TEST_F(AudioPlayback, VolumeScalesWhatIsSentAndZeroSilences) {
    startTrack(3 * audio::outputRate, noiseAt);
    std::this_thread::sleep_for(200ms);
    audio::setVolume(128);
    std::this_thread::sleep_for(200ms);
    audio::setVolume(0);
    std::this_thread::sleep_for(200ms);
    audio::shutDown();

    // Every frame is the track's at full, half or no volume, in that order.
    const std::vector<int16_t> played = playedFromStart();
    const std::vector<int16_t>& track = audio::decodedTrack().samples;
    ASSERT_GT(played.size(), size_t(2 * 3 * 2048));
    const int levels[] = {255, 128, 0};
    int level = 0;
    size_t framesAt[3] = {};
    for (size_t i = 0; i < played.size(); i += 2) {
        auto matches = [&](int volume) {
            return played[i] == track[i] * volume / 255 && played[i + 1] == track[i + 1] * volume / 255;
        };
        while (level < 3 && !matches(levels[level])) ++level;
        ASSERT_LT(level, 3) << "frame " << i / 2 << " is the track at none of the volumes in order";
        ++framesAt[level];
    }
    for (int l = 0; l < 3; ++l) EXPECT_GT(framesAt[l], size_t(2048)) << "volume " << levels[l];
}

TEST_F(AudioPlayback, ClosingRightAfterTheVolumeDropsStillSendsTheDrop) {
    startTrack(3 * audio::outputRate, noiseAt);
    std::this_thread::sleep_for(200ms);
    audio::setVolume(0);
    audio::shutDown();

    const std::vector<int16_t> played = playedFromStart();
    ASSERT_GT(played.size(), size_t(2 * 4096));
    // The device's last buffer (1024 frames) went out at volume 0.
    EXPECT_TRUE(std::all_of(played.end() - 2 * 1024, played.end(), [](int16_t s) { return s == 0; }));
    EXPECT_FALSE(std::all_of(played.begin(), played.begin() + 2 * 4096, [](int16_t s) { return s == 0; }));
}

TEST_F(AudioPlayback, LiveAndTrackSpectraOfTheSamePositionAgree) {
    startTrack(2 * audio::outputRate, [](long long frame, int) { return toneAt(30, 0.5, frame); });
    std::this_thread::sleep_for(300ms);
    float live[audio::bandCount], fromTrack[audio::bandCount];
    long long end = 0;
    audio::liveSpectrum(live, &end);
    audio::trackSpectrum(end, fromTrack);

    EXPECT_GT(end, audio::spectrumWindow);
    EXPECT_NEAR(live[30], 0.5, 0.025);
    for (int k = 0; k < audio::bandCount; ++k) EXPECT_NEAR(live[k], fromTrack[k], 1e-6) << "band " << k;
}

TEST_F(AudioPlayback, PlaysOnceThenSendsSilence) {
    startTrack(audio::outputRate / 10, noiseAt);
    std::this_thread::sleep_for(400ms);
    float bands[audio::bandCount];
    audio::liveSpectrum(bands);
    for (const float band : bands) EXPECT_EQ(band, 0.0f);
    audio::shutDown();

    const std::vector<int16_t> played = playedFromStart();
    const std::vector<int16_t>& track = audio::decodedTrack().samples;
    ASSERT_GT(played.size(), track.size());
    EXPECT_TRUE(std::equal(track.begin(), track.end(), played.begin()));
    for (size_t i = track.size(); i < played.size(); ++i) ASSERT_EQ(played[i], 0) << "at " << i;
}

TEST(AudioDevice, UnknownDriverFailsToOpen) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(audio::openDevice());
    audio::shutDown();
}

TEST(AudioDecode, ConvertsRateAndChannelsAndRejectsWhatItCannotRead) {
    testsupport::TempDir dir;
    const std::string mono = dir.path + "/mono.ogg";
    ASSERT_TRUE(testsupport::writeVorbisFile(mono, 22050, 1, 22050, [](long long frame, int) {
        return toneAt(20, 0.5, 2 * frame);   // band 20 once played at 44100 Hz
    }));
    ASSERT_TRUE(audio::loadTrack(mono.c_str()));
    const audio::DecodedTrack& track = audio::decodedTrack();
    EXPECT_EQ(track.sampleRate, 44100);
    EXPECT_EQ(track.channels, 2);
    EXPECT_NEAR(double(track.frameCount), 44100.0, 2.0);
    ASSERT_EQ(track.samples.size(), size_t(2 * track.frameCount));
    for (long long i = 0; i < track.frameCount; ++i) ASSERT_EQ(track.samples[2 * i], track.samples[2 * i + 1]);
    float bands[audio::bandCount];
    audio::trackSpectrum(22050, bands);
    EXPECT_EQ(std::max_element(bands, bands + audio::bandCount) - bands, 20);
    EXPECT_NEAR(bands[20], 0.5, 0.025);

    // What cannot be read leaves the loaded track in place.
    const std::string garbage = dir.path + "/garbage.ogg";
    std::ofstream(garbage) << "OggS but not really a stream";
    const std::string headersOnly = dir.path + "/headers-only.ogg";
    std::filesystem::copy_file(mono, headersOnly);
    std::filesystem::resize_file(headersOnly, 100);
    for (const std::string& path : {garbage, headersOnly, dir.path + "/missing.ogg", dir.path}) {
        EXPECT_FALSE(audio::loadTrack(path.c_str())) << path;
        EXPECT_EQ(audio::decodedTrack().frameCount, track.frameCount);
    }

    // A file cut off in the middle plays what it still holds (noise, so that the audio
    // rather than the headers makes up most of the file).
    const std::string whole = dir.path + "/whole.ogg";
    const std::string cut = dir.path + "/cut.ogg";
    ASSERT_TRUE(testsupport::writeVorbisFile(whole, 44100, 2, 2 * 44100, noiseAt));
    std::filesystem::copy_file(whole, cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(whole) / 2);
    ASSERT_TRUE(audio::loadTrack(cut.c_str()));
    EXPECT_GT(audio::decodedTrack().frameCount, 2 * 44100 / 4);
    EXPECT_LT(audio::decodedTrack().frameCount, 2 * 44100 * 3 / 4);
}

// The track is decoded in the background after its first seconds: whatever reads it while the
// decoder is still going (spectra far ahead of it, a seek, the device) must see exactly what a
// whole decode gives, also for a file whose audio is damaged past its first seconds.
class BackgroundDecode : public testing::Test {
protected:
    testsupport::TempDir dir;
    std::string path = dir.path + "/long.ogg";
    static constexpr long long frames = 40LL * audio::outputRate;

    void SetUp() override { ASSERT_TRUE(testsupport::writeVorbisFile(path, audio::outputRate, 2, frames, noiseAt)); }
    void TearDown() override { audio::shutDown(); }

    // Spectra at positions in a shuffled order (far ahead first), right after the load.
    static std::vector<std::vector<float>> spectraRightAfterLoading(const std::string& file) {
        EXPECT_TRUE(audio::loadTrack(file.c_str()));
        std::vector<std::vector<float>> spectra;
        for (const long long end : {35LL * audio::outputRate + 17, 5LL * audio::outputRate, 700LL, frames + audio::spectrumWindow}) {
            spectra.emplace_back(audio::bandCount);
            audio::trackSpectrum(end, spectra.back().data());
        }
        return spectra;
    }

    // The same spectra from a track decoded whole beforehand.
    static std::vector<std::vector<float>> spectraOfWholeTrack(const std::string& file) {
        EXPECT_TRUE(audio::loadTrack(file.c_str()));
        audio::decodedTrack();   // waits for the end
        std::vector<std::vector<float>> spectra;
        for (const long long end : {35LL * audio::outputRate + 17, 5LL * audio::outputRate, 700LL, frames + audio::spectrumWindow}) {
            spectra.emplace_back(audio::bandCount);
            audio::trackSpectrum(end, spectra.back().data());
        }
        return spectra;
    }
};

TEST_F(BackgroundDecode, SpectraAndSamplesEqualAWholeDecode) {
    audio::DecodedTrack whole;
    ASSERT_TRUE(audio::decodeTrack(path.c_str(), whole));
    ASSERT_EQ(whole.frameCount, frames);

    const auto early = spectraRightAfterLoading(path);
    EXPECT_EQ(audio::decodedTrack().samples, whole.samples);
    EXPECT_EQ(early, spectraOfWholeTrack(path));
    EXPECT_GT(*std::max_element(early[0].begin(), early[0].end()), 0.01f) << "the far spectrum is of the noise";
    EXPECT_EQ(*std::max_element(early[3].begin(), early[3].end()), 0.0f) << "past the end is silence";
}

TEST_F(BackgroundDecode, SeekFarAheadRightAfterLoadingPlaysTheTrackFromThere) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    const std::string played = dir.path + "/played.raw";
    setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    ASSERT_TRUE(audio::openDevice());
    ASSERT_TRUE(audio::loadTrack(path.c_str()));
    const long long target = 30LL * audio::outputRate + 5;
    audio::seek(target);   // before play: the device's first frame is the target's
    EXPECT_EQ(audio::playPosition(), target);
    audio::play();
    audio::seek(target);
    std::this_thread::sleep_for(300ms);
    audio::shutDown();

    const std::vector<int16_t> out = readPcm(played);
    const std::vector<int16_t>& track = audio::decodedTrack().samples;
    const auto from = track.begin() + 2 * target;
    const size_t probe = 2 * 4096;
    const auto start = std::search(out.begin(), out.end(), from, from + probe);
    ASSERT_NE(start, out.end()) << "the output never holds the track from the seek target";
    const size_t after = size_t(out.end() - start);
    EXPECT_TRUE(std::equal(start, out.end(), from)) << after / 2 << " frames after the seek";
    EXPECT_TRUE(std::all_of(out.begin(), start, [](int16_t s) { return s == 0; })) << "only silence before";
}

// Damage a third of the way in lies past the part decoded before loadTrack returns: the load
// succeeds, the decoder skips the damaged stretch as a whole decode does, and says so.
TEST_F(BackgroundDecode, DamageFurtherOnIsSkippedAsAWholeDecodeSkipsItWithAWarning) {
    const std::string damaged = dir.path + "/damaged.ogg";
    std::filesystem::copy_file(path, damaged);
    {
        std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(std::streamoff(std::filesystem::file_size(damaged) / 3));
        for (int i = 0; i < 20000; ++i) file.put(char(i * 37 + 11));
    }
    audio::DecodedTrack whole;
    ASSERT_TRUE(audio::decodeTrack(damaged.c_str(), whole));
    ASSERT_LT(whole.frameCount, frames) << "the damage drops audio";
    audio::DecodedTrack clean;
    ASSERT_TRUE(audio::decodeTrack(path.c_str(), clean));
    const size_t intact = 2 * 10 * audio::outputRate;
    EXPECT_TRUE(std::equal(clean.samples.begin(), clean.samples.begin() + intact, whole.samples.begin()));

    testing::internal::CaptureStderr();
    const auto early = spectraRightAfterLoading(damaged);
    EXPECT_EQ(audio::decodedTrack().samples, whole.samples);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("zenthar: " + damaged + ": damaged audio data was skipped at 1"), std::string::npos) << said;
    EXPECT_EQ(early, spectraOfWholeTrack(damaged));

    // The clean file says nothing.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(audio::loadTrack(path.c_str()));
    audio::decodedTrack();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
