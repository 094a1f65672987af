// Frames of the real program (--frame) inside and outside the windows of the content blocks that
// stand out in the composed picture: the opening image, the two face sequences, the orange rings
// and the sun. Every frame is captured once, up front, four programs at a time.

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    if (image.width != width || image.height != height) {
        png_image_free(&image);
        return false;
    }
    frame.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, frame.rgb.data(), 0, nullptr) != 0;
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

// Every scene time the tests look at.
constexpr double sceneTimes[] = {-3, 0, 4, 9, 15, 30, 50, 70, 85, 100, 120, 140, 143, 147, 150};

// The frames at the first show time whose scene time reaches each of sceneTimes.
class ContentFrames : public ::testing::Test {
protected:
    static std::map<double, Frame>* frames;
    static std::string failures;

    static void SetUpTestSuite() {
        frames = new std::map<double, Frame>;
        const auto rows = schedule();
        struct Capture {
            double sceneTime;
            std::string out, log;
            pid_t pid;
        };
        std::vector<Capture> running;
        const auto finish = [&](const Capture& c) {
            const showprocess::ProgramRun run = showprocess::waitForProgram(c.pid, c.log, 240);
            Frame frame;
            if (run.status != 0 || !readPng(c.out, frame))
                failures += "S = " + std::to_string(c.sceneTime) + ": status " + std::to_string(run.status) + "\n" +
                            run.output;
            (*frames)[c.sceneTime] = frame;
            std::filesystem::remove(c.out);
        };
        for (const double s : sceneTimes) {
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
            Capture c{s, ::testing::TempDir() + "zenthar_" + name + ".png", showprocess::outputFileFor(name), 0};
            c.pid = showprocess::startProgram(
                {showprocess::zentharPath(), "--windowed", "--no-music", "--dialogs=no",
                 "--fps=" + std::to_string(captureFps), "--frame=" + std::to_string(showTime), "--out=" + c.out},
                {"SDL_AUDIODRIVER=dummy"}, c.log);
            running.push_back(c);
            if (running.size() == parallelCaptures) {
                finish(running.front());
                running.erase(running.begin());
            }
        }
        for (const Capture& c : running) finish(c);
        for (const auto& [s, frame] : *frames) {
            if (frame.empty()) continue;
            const PictureStats stats = measure(frame);
            std::printf("S = %6.1f: mean %5.1f, centre %5.1f, orange %6ld, green %6ld, blue %6ld\n", s, stats.mean,
                        stats.centre, stats.orange, stats.green, stats.blue);
        }
    }

    void SetUp() override { ASSERT_TRUE(failures.empty()) << failures; }

    static PictureStats at(double sceneTime) { return measure(frames->at(sceneTime)); }
};

std::map<double, Frame>* ContentFrames::frames = nullptr;
std::string ContentFrames::failures;

// The first opening image tilts up while it fades in and is gone again by S = 6; the picture
// is dark before it and after the opening.
TEST_F(ContentFrames, OpeningImageLightsTheOpening) {
    for (const double s : {0.0, 4.0}) EXPECT_GT(at(s).mean, 15) << "S = " << s;
    for (const double s : {-3.0, 9.0}) EXPECT_LT(at(s).mean, 8) << "S = " << s;
}

// The face's blue glow washes over the picture in both sequences (and over the sphere shells,
// which are bright white from S = 7 to cue 1).
TEST_F(ContentFrames, FacesWashThePictureBlueInTheirWindows) {
    for (const double s : {30.0, 140.0}) EXPECT_GT(at(s).blue, 50000) << "S = " << s;
    for (const double s : {15.0, 50.0, 120.0, 150.0}) EXPECT_LT(at(s).blue, 2000) << "S = " << s;
}

TEST_F(ContentFrames, OrangeRingsOnlyBetweenTheirCues) {
    for (const double s : {85.0, 100.0}) EXPECT_GT(at(s).orange, 5000) << "S = " << s;
    for (const double s : {70.0, 120.0}) EXPECT_LT(at(s).orange, 100) << "S = " << s;
}

// After cue 6 the sun's teal disc, its green sparks and lines come up (with the dust, which
// the face's blue wash hides just before).
TEST_F(ContentFrames, SunComesUpAfterCueSix) {
    EXPECT_LT(at(143).green, 100);
    for (const double s : {147.0, 150.0}) EXPECT_GT(at(s).green, 5000) << "S = " << s;
}

}  // namespace
