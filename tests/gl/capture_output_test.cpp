// What captures produce: identical frames from run to run, a video with the right frames and
// the music of its span, a contact sheet and the benchmark report.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "support/program_run.h"
#include "support/show_process.h"
#include "support/sound_match.h"

namespace fs = std::filesystem;
using showprocess::ProgramRun;
using showprocess::runProgram;
using showprocess::zentharPath;
using testsupport::contentsOf;
using testsupport::correlation;
using testsupport::freshFolder;
using testsupport::leftChannel;

namespace {

TEST(CaptureOutput, TwoCapturesOfTheSameSpanAreByteIdentical) {
    const fs::path folder = freshFolder("identical");
    for (const char* run : {"a", "b"}) {
        const ProgramRun capture = runProgram({zentharPath(), "--capture=" + (folder / run).string(), "--fps=10",
                                               "--from=40", "--to=40.5"});
        ASSERT_EQ(capture.status, 0) << capture.output;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder / "a")) names.push_back(entry.path().filename().string());
    // Also guards the loop below, which would pass without comparing anything if the folder were
    // empty.
    ASSERT_EQ(names.size(), 6u);   // 40.0, 40.1, ... 40.5
    for (const std::string& name : names) {
        const std::string first = contentsOf(folder / "a" / name);
        // Without this, two empty files would count as identical frames.
        EXPECT_FALSE(first.empty());
        EXPECT_TRUE(first == contentsOf(folder / "b" / name)) << name;
    }
    fs::remove_all(folder);
}

TEST(CaptureOutput, VideoHasItsFramesAndTheMusicOfItsSpanInSync) {
    const fs::path folder = freshFolder("video");
    const fs::path video = folder / "span.mp4";
    const ProgramRun capture = runProgram({zentharPath(), "--video=" + video.string(), "--fps=30", "--from=40", "--to=42"});
    ASSERT_EQ(capture.status, 0) << capture.output;

    const ProgramRun probe = runProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                         "stream=nb_read_frames,codec_name,width,height:format=duration", "-of",
                                         "default=noprint_wrappers=1", video.string()});
    EXPECT_NE(probe.output.find("codec_name=h264"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("width=800"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("nb_read_frames=61"), std::string::npos) << probe.output;   // 40.0 ... 42.0 s
    const size_t duration = probe.output.find("duration=");
    ASSERT_NE(duration, std::string::npos);
    // Of the entries asked for, only the container's length is printed as duration=, so the first
    // hit is the right one; 9 is the length of that text. 61 frames at 30 a second last about
    // 2.033 s.
    EXPECT_NEAR(std::atof(probe.output.c_str() + duration + 9), 61.0 / 30.0, 0.05) << probe.output;

    const fs::path raw = folder / "audio.raw";
    // Decoded to stereo 16-bit samples at 44100 Hz, the layout in which the track is read below,
    // so the two can be compared sample by sample.
    const ProgramRun decode = runProgram({"ffmpeg", "-v", "error", "-i", video.string(), "-map", "0:a", "-f", "s16le", "-ac",
                                          "2", "-ar", "44100", raw.string()});
    ASSERT_EQ(decode.status, 0) << decode.output;
    const std::string bytes = contentsOf(raw);
    // A stereo frame takes 4 bytes, two channels of two bytes each.
    const std::vector<float> heard =
        leftChannel(reinterpret_cast<const short*>(bytes.data()), bytes.size() / 4);
    // The span comes to 89670 frames; 2048 of them, about 46 ms, are allowed for the codec's
    // padding.
    EXPECT_NEAR(double(heard.size()), 61.0 / 30.0 * 44100, 2048);

    ASSERT_TRUE(audio::loadTrack((std::string(ZENTHAR_BUILD_DIR) + "/music/Marrowlight.ogg").c_str()));
    const audio::DecodedTrack& track = audio::decodedTrack();
    // leftChannel() steps by two samples and would mix up time and channels on any other layout.
    ASSERT_EQ(track.channels, 2);
    // 40 s is frame 1764000. It is doubled below because the samples of both channels lie in one
    // array.
    const size_t spanStart = size_t(std::trunc(40.0 * 44100));
    const std::vector<float> played = leftChannel(track.samples.data() + spanStart * 2, size_t(61.0 / 30.0 * 44100));

    // A few hundred samples half a second in, clear of the codec's edges: the same waveform,
    // and aligned to the sample (any lag correlates worse).
    const size_t from = 22050, count = 400;
    // The largest lag tried is 32, so 64 spare samples keep every shifted read inside the buffer.
    ASSERT_GT(heard.size(), from + count + 64);
    double energy = 0;
    for (size_t i = from; i < from + count; ++i) energy += double(played[i]) * played[i];
    ASSERT_GT(std::sqrt(energy / count), 0.01) << "the track is silent there";
    const double inSync = correlation(played, heard, from, count, 0);
    // Not 1, because the sound has been through a lossy codec.
    EXPECT_GT(inSync, 0.95);
    for (const long lag : {-32L, -8L, -2L, 2L, 8L, 32L}) EXPECT_LT(correlation(played, heard, from, count, lag), inSync) << lag;
    fs::remove_all(folder);
}

TEST(CaptureOutput, VideoRefusalsComeBeforeAnyFrame) {
    const fs::path folder = freshFolder("video-refusals");
    // With this PATH no ffmpeg can be found, which the program has to notice before it draws.
    const ProgramRun noFfmpeg = runProgram({zentharPath(), "--video=" + (folder / "a.mp4").string()}, 60.0,
                                           {"PATH=/nonexistent"});
    EXPECT_NE(noFfmpeg.status, 0);
    EXPECT_NE(noFfmpeg.output.find("ffmpeg"), std::string::npos) << noFfmpeg.output;

    std::ofstream(folder / "old.mp4") << "keep";
    const ProgramRun exists = runProgram({zentharPath(), "--video=" + (folder / "old.mp4").string()}, 60.0);
    EXPECT_NE(exists.status, 0);
    EXPECT_NE(exists.output.find("--force"), std::string::npos) << exists.output;
    // The refusal must come before the existing file is opened for writing, which could already
    // empty it.
    EXPECT_EQ(contentsOf(folder / "old.mp4"), "keep");

    // No folder can be created under /proc, even by root, so this fails whoever runs the test.
    const ProgramRun unwritable = runProgram({zentharPath(), "--video=/proc/zenthar/a.mp4"}, 60.0);
    EXPECT_NE(unwritable.status, 0);
    EXPECT_NE(unwritable.output.find("/proc/zenthar"), std::string::npos) << unwritable.output;
    // None of them got as far as the window: no frame was drawn.
    for (const ProgramRun* run : {&noFfmpeg, &exists, &unwritable}) EXPECT_LT(run->seconds, 10.0) << run->output;
    fs::remove_all(folder);
}

TEST(CaptureOutput, ContactSheetHasATileEveryStep) {
    const fs::path folder = freshFolder("sheet");
    const fs::path sheet = folder / "sheet.png";
    const ProgramRun run = runProgram({zentharPath(), "--no-music", "--contact-sheet=" + sheet.string(), "--every=50",
                                       "--fps=10"});
    ASSERT_EQ(run.status, 0) << run.output;
    png_image image{};
    // libpng refuses to read into an image whose version has not been set.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, sheet.c_str()));
    // Tiles at 0, 50, 100, 150 and 200 s: one row of six 160 x 120 cells with their labels.
    EXPECT_EQ(image.width, 6u * (160 + 4) + 4);
    EXPECT_EQ(image.height, 1u * (120 + 20 + 4) + 4);
    // Only the header has been read, and since no finishing read follows to release libpng's
    // state, it is freed here.
    png_image_free(&image);
    EXPECT_NE(run.output.find("5 frames in the contact sheet"), std::string::npos) << run.output;
    fs::remove_all(folder);
}

TEST(CaptureOutput, BenchmarkReportsRatesOfItsSpan) {
    const ProgramRun run = runProgram({zentharPath(), "--no-music", "--benchmark=10:12"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("renderer: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("frames: 120 in "), std::string::npos) << run.output;   // (10, 12] at 60 fps
    EXPECT_NE(run.output.find("1-second windows: median "), std::string::npos) << run.output;
    // The report names the full ten seconds that the span falls in, although only 10 to 12 s were
    // drawn.
    EXPECT_NE(run.output.find("slowest 10-second spans: 10-20 s"), std::string::npos) << run.output;
}

}  // namespace
