// Frames of the real program (--frame) inside and outside the windows of the content blocks that
// stand out in the composed picture: the opening image, the two face sequences, the orange rings
// and the sun. Each frame is captured once, four programs at a time.

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/png_image.h"
#include "support/scratch_folder.h"
#include "support/show_process.h"

namespace {

constexpr int width = 800;
constexpr int height = 600;
constexpr int captureFps = 10;   // few rehearsal frames before a late target
constexpr int parallelCaptures = 4;

// An RGB frame, top row first as stored in the PNG.
struct Frame {
    std::vector<unsigned char> rgb;
    bool empty() const { return rgb.empty(); }
};

bool readPng(const std::string& path, Frame& frame) {
    testsupport::RgbImage image = testsupport::readRgbPng(path);
    if (image.width != width || image.height != height) return false;
    frame.rgb = std::move(image.rgb);
    return true;
}

// Statistics of the picture between the letterbox bars (rows 107 to 492 from the top).
struct PictureStats {
    double mean = 0;      // luminance
    double centre = 0;    // luminance of the middle 200 x 200
    long orange = 0;      // red well above green and blue
    long green = 0;       // green well above red and above blue
    long blue = 0;        // blue well above red and above green
};

PictureStats measure(const Frame& frame) {
    PictureStats stats;
    long pixels = 0, centrePixels = 0;
    for (int y = 107; y < 493; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &frame.rgb[3 * (static_cast<size_t>(y) * width + x)];
            const int r = p[0], g = p[1], b = p[2];
            const double luminance = (r + g + b) / 3.0;
            stats.mean += luminance;
            ++pixels;
            if (x >= 300 && x < 500 && y >= 200 && y < 400) {
                stats.centre += luminance;
                ++centrePixels;
            }
            stats.orange += r > 60 && r > 1.6 * g && r > 1.6 * b;
            stats.green += g > 60 && g > 1.3 * r && g > 1.1 * b;
            stats.blue += b > 60 && b > 1.3 * r && b > 1.05 * g;
        }
    stats.mean /= pixels;
    stats.centre /= centrePixels;
    return stats;
}

// The schedule of a capture at captureFps, from the inspect tool: show time per scene time.
std::vector<std::pair<double, double>> schedule() {
    const showprocess::ProgramRun run = showprocess::runProgram(
        {std::string(ZENTHAR_BUILD_DIR) + "/zenthar-inspect", "schedule", "--fps=" + std::to_string(captureFps)}, 30);
    std::vector<std::pair<double, double>> rows;
    std::istringstream lines(run.output);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        double show = 0, scene = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf", &show, &scene) == 2) rows.emplace_back(show, scene);
    }
    return rows;
}

// Frames at the first show time whose scene time reaches each asked-for scene time, captured
// four programs at a time on first use and kept for the rest of the test program, so that
// each frame is captured once however the tests are run (all together or one by one).
class ContentFrames : public ::testing::Test {
protected:
    static std::map<double, PictureStats>& captured() {
        static std::map<double, PictureStats> frames;
        return frames;
    }

    // Captures the frames not captured yet; false (with the reasons in failures) when one failed.
    static bool capture(const std::vector<double>& sceneTimes, std::string& failures) {
        static const auto rows = schedule();
        struct Capture {
            double sceneTime;
            std::string out, log;
            pid_t pid;
        };
        std::vector<Capture> running;
        const auto finish = [&](const Capture& c) {
            const showprocess::ProgramRun run = showprocess::waitForProgram(c.pid, c.log, 240);
            Frame frame;
            if (run.status != 0 || !readPng(c.out, frame)) {
                failures += "S = " + std::to_string(c.sceneTime) + ": status " + std::to_string(run.status) + "\n" +
                            run.output;
            } else {
                const PictureStats stats = measure(frame);
                std::printf("S = %6.1f: mean %5.1f, centre %5.1f, orange %6ld, green %6ld, blue %6ld\n", c.sceneTime,
                            stats.mean, stats.centre, stats.orange, stats.green, stats.blue);
                captured()[c.sceneTime] = stats;
            }
            std::filesystem::remove(c.out);
        };
        for (const double s : sceneTimes) {
            if (captured().count(s)) continue;
            double showTime = -1;
            for (const auto& [show, scene] : rows)
                if (scene >= s) {
                    showTime = show;
                    break;
                }
            if (showTime < 0) {
                failures += "no show time for S = " + std::to_string(s) + "\n";
                continue;
            }
            const std::string name = "content_" + std::to_string(static_cast<int>(s * 10));
            Capture c{s, testsupport::scratchPath(name + ".png").string(),
                      showprocess::outputFileFor(name), 0};
            c.pid = showprocess::startProgram(
                {showprocess::zentharPath(), "--windowed", "--no-music", "--dialogs=no", "--force",
                 "--fps=" + std::to_string(captureFps), "--frame=" + std::to_string(showTime), "--out=" + c.out},
                {"SDL_AUDIODRIVER=dummy"}, c.log);
            running.push_back(c);
            if (running.size() == parallelCaptures) {
                finish(running.front());
                running.erase(running.begin());
            }
        }
        for (const Capture& c : running) finish(c);
        return failures.empty();
    }

    // The statistics of the frames at these scene times, captured first if need be.
    void need(const std::vector<double>& sceneTimes) {
        std::string failures;
        ASSERT_TRUE(capture(sceneTimes, failures)) << failures;
    }

    static const PictureStats& at(double sceneTime) { return captured().at(sceneTime); }
};

// The first opening image tilts up while it fades in and is gone again by S = 6; the picture
// is dark before it and after the opening. Dark, not black: the film grain lays a faint light
// of about four levels under every frame, and from S = 8 the dust begins to glow.
TEST_F(ContentFrames, OpeningImageLightsTheOpening) {
    ASSERT_NO_FATAL_FAILURE(need({-3, 0, 4, 9}));
    for (const double s : {0.0, 4.0}) EXPECT_GT(at(s).mean, 15) << "S = " << s;
    for (const double s : {-3.0, 9.0}) EXPECT_LT(at(s).mean, 12) << "S = " << s;
}

// The face's blue glow washes over the picture in both sequences (and over the sphere shells,
// which are on screen from S = 7 to cue 1). Before the faces the picture is sampled at S = 9.5,
// between the opening and the title cards, whose heavy type is blue too; outside the windows
// only the steel shells' reflections of their cool sky are blue, a few thousand pixels.
TEST_F(ContentFrames, FacesWashThePictureBlueInTheirWindows) {
    ASSERT_NO_FATAL_FAILURE(need({9.5, 30, 50, 120, 140, 150}));
    for (const double s : {30.0, 140.0}) EXPECT_GT(at(s).blue, 50000) << "S = " << s;
    for (const double s : {9.5, 50.0, 120.0, 150.0}) EXPECT_LT(at(s).blue, 5000) << "S = " << s;
}

TEST_F(ContentFrames, OrangeRingsOnlyBetweenTheirCues) {
    ASSERT_NO_FATAL_FAILURE(need({70, 85, 100, 120}));
    for (const double s : {85.0, 100.0}) EXPECT_GT(at(s).orange, 5000) << "S = " << s;
    for (const double s : {70.0, 120.0}) EXPECT_LT(at(s).orange, 100) << "S = " << s;
}

// After cue 6 the sun's teal disc, its green sparks and lines come up (with the dust, which
// the face's blue wash hides just before).
TEST_F(ContentFrames, SunComesUpAfterCueSix) {
    ASSERT_NO_FATAL_FAILURE(need({143, 147, 150}));
    EXPECT_LT(at(143).green, 100);
    for (const double s : {147.0, 150.0}) EXPECT_GT(at(s).green, 5000) << "S = " << s;
}

}  // namespace
