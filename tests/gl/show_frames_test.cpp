// Frames of the real program captured at chosen show times (--frame), checked by regions and
// statistics: the opening, the letterbox, the slices that follow the music and the closing wipe.

#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/png_image.h"
#include "support/program_run.h"
#include "support/scratch_folder.h"
#include "support/show_process.h"

namespace {

constexpr int width = 800;
constexpr int height = 600;
constexpr int captureFps = 10;   // few rehearsal frames before a late target

// An RGB frame, top row first as stored in the PNG.
struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    // Pixel x, y counted from the bottom left, as GL counts.
    const unsigned char* at(int x, int y) const { return &rgb[3 * (static_cast<size_t>(height - 1 - y) * width + x)]; }
    double luminance(int x, int y) const {
        const unsigned char* p = at(x, y);
        return (p[0] + p[1] + p[2]) / 3.0;
    }
    // Mean and maximum luminance of rows y0 to y1 - 1 from the bottom, columns x0 to x1 - 1.
    double mean(int x0, int y0, int x1, int y1) const {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) sum += luminance(x, y);
        return sum / ((x1 - x0) * (y1 - y0));
    }
    int brightest(int x0, int y0, int x1, int y1) const {
        int top = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c) top = std::max<int>(top, at(x, y)[c]);
        return top;
    }
};

bool readPng(const std::string& path, Frame& frame) {
    testsupport::RgbImage image = testsupport::readRgbPng(path);
    frame.width = image.width;
    frame.height = image.height;
    frame.rgb = std::move(image.rgb);
    return !frame.rgb.empty();
}

// The first show time of a capture at captureFps whose scene time reaches sceneTime, from the
// schedule the inspect tool prints.
double showTimeAt(double sceneTime) {
    const showprocess::ProgramRun run = showprocess::runProgram(
        {std::string(ZENTHAR_BUILD_DIR) + "/zenthar-inspect", "schedule", "--fps=" + std::to_string(captureFps)}, 30);
    std::istringstream lines(run.output);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        double show = 0, scene = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf", &show, &scene) == 2 && scene >= sceneTime) return show;
    }
    return -1;
}

// Named per process: several test programs, and other runs of this one, share the folder.
std::string framePath(const std::string& name) {
    return testsupport::scratchPath("frame_" + name + ".png").string();
}

// Captures one frame of the build's program without music at the first frame at or after the
// show time.
Frame captureFrame(const std::string& name, double showTime) {
    Frame frame;
    const std::string out = framePath(name);
    std::filesystem::remove(out);
    const showprocess::ProgramRun run = showprocess::runProgram(
        {showprocess::zentharPath(), "--windowed", "--no-music", "--dialogs=no", "--fps=" + std::to_string(captureFps),
         "--frame=" + std::to_string(showTime), "--out=" + out},
        240, {"SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(readPng(out, frame)) << "no frame at " << out << "\n" << run.output;
    EXPECT_EQ(frame.width, width);
    EXPECT_EQ(frame.height, height);
    return frame;
}

TEST(ShowFrames, FirstFrameIsBlack) {
    const Frame frame = captureFrame("first", 0);
    ASSERT_FALSE(frame.rgb.empty());
    EXPECT_EQ(frame.brightest(0, 0, width, height), 0);
}

// Whatever the content, the letterbox rows outside the scissor stay black: while the bars
// withdraw, during the dip (which blacks out the picture at S = 7) and in the busy middle of
// the show.
TEST(ShowFrames, LetterboxRowsStayBlack) {
    struct Case {
        double sceneTime;
        bool picture;
    } cases[] = {{0.5, true}, {7.0, false}, {110.0, true}, {150.0, true}};
    for (const Case& c : cases) {
        const Frame frame = captureFrame("letterbox", showTimeAt(c.sceneTime));
        ASSERT_FALSE(frame.rgb.empty());
        EXPECT_EQ(frame.brightest(0, 0, width, 100), 0) << "S = " << c.sceneTime;
        EXPECT_EQ(frame.brightest(0, 493, width, height), 0) << "S = " << c.sceneTime;
        if (c.picture) EXPECT_GT(frame.mean(0, 100, width, 493), 2.0) << "S = " << c.sceneTime;
        else EXPECT_LE(frame.brightest(0, 100, width, 493), 2) << "S = " << c.sceneTime;
    }
}

// The wipe multiplies the frame by a gradient to black that sweeps in from the right after
// S = 230: at S = 238.5 the right part of the picture is black.
TEST(ShowFrames, ClosingWipeDarkensTheFrame) {
    const Frame before = captureFrame("before_wipe", showTimeAt(229));
    const Frame during = captureFrame("during_wipe", showTimeAt(238.5));
    ASSERT_FALSE(before.rgb.empty() || during.rgb.empty());
    const double right = before.mean(600, 100, width, 493);
    EXPECT_GT(right, 5.0);
    EXPECT_LT(during.mean(600, 100, width, 493), 0.1 * right);
    EXPECT_LT(during.mean(0, 100, width, 493), 0.7 * before.mean(0, 100, width, 493));
    for (const Frame* frame : {&before, &during}) {
        EXPECT_EQ(frame->brightest(0, 0, width, 100), 0);
        EXPECT_EQ(frame->brightest(0, 493, width, height), 0);
    }
}

// The same show time with and without music: the spectrum narrows, shifts and tints the slices.
TEST(ShowFrames, SlicesFollowTheMusic) {
    testsupport::ProgramFolder folder{std::filesystem::path(ZENTHAR_BUILD_DIR)};
    // Ten seconds of a chord across the bands the slices read (3.5 to 21 kHz) over a low tone.
    const double tones[] = {4000, 6500, 9000, 12000, 15500, 19000};
    ASSERT_TRUE(testsupport::writeVorbisFile(folder.trackPath().string(), 44100, 2, 44100LL * 10,
                                             [&](long long frame, int) {
                                                 const double t = frame / 44100.0;
                                                 double sample = 0.3 * std::sin(2 * M_PI * 300 * t);
                                                 for (const double f : tones) sample += 0.1 * std::sin(2 * M_PI * f * t);
                                                 return static_cast<float>(sample);
                                             }));
    const double showTime = showTimeAt(2.17);
    const auto capture = [&](const std::string& name, bool music) {
        Frame frame;
        const std::string out = framePath(name);
        std::filesystem::remove(out);
        std::vector<std::string> arguments = {"--fps=" + std::to_string(captureFps),
                                              "--frame=" + std::to_string(showTime), "--out=" + out};
        if (!music) arguments.push_back("--no-music");
        EXPECT_EQ(folder.run(arguments), 0) << folder.errorText();
        EXPECT_TRUE(readPng(out, frame)) << folder.errorText();
        return frame;
    };
    const Frame silent = capture("silent", false);
    const Frame loud = capture("loud", true);
    ASSERT_FALSE(silent.rgb.empty() || loud.rgb.empty());
    // Silent slices are grey; the music shifts them and tints them red (98 a + 0.23).
    long differing = 0, reddenedLoud = 0, reddenedSilent = 0;
    for (int y = 100; y < 493; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* a = silent.at(x, y);
            const unsigned char* b = loud.at(x, y);
            differing += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 12;
            reddenedSilent += a[0] > a[1] + 24;
            reddenedLoud += b[0] > b[1] + 24;
        }
    std::printf("differing %ld, reddened %ld with music, %ld without\n", differing, reddenedLoud, reddenedSilent);
    EXPECT_GT(differing, width * 393 / 50) << "the music hardly changed the slices";
    EXPECT_GT(reddenedLoud, 10 * (reddenedSilent + 100));
}

}  // namespace
