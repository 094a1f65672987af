// Frames of the real program (--frame) inside and outside the windows of the mesh scenes that
// stand out in the composed picture: the sphere shells (gone once they have parted), the
// twirl's first appearance at cue 1 and its spikes from cue 2. Every frame is captured once,
// up front, a few programs at a time.

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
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
constexpr int parallelCaptures = 3;

// Scene times of the frames the tests look at.
constexpr double framesAt[] = {50, 73.5, 76, 87, 95, 100};

struct Frame {
    std::vector<unsigned char> rgb;   // top row first, as stored in the PNG
};

bool readPng(const std::string& path, Frame& frame) {
    testsupport::RgbImage image = testsupport::readRgbPng(path);
    if (image.width != width || image.height != height) return false;
    frame.rgb = std::move(image.rgb);
    return true;
}

// Shares of the picture between the letterbox bars (rows 110 to 489 from the top) that are
// nearly colourless: the meshes are lit in muted tints of steel, skin and teal, the curves and
// the dust around them in saturated colours.
struct Neutral {
    double grey = 0;     // luminance above 70
    double white = 0;    // luminance above 140
};

Neutral measure(const Frame& frame) {
    long grey = 0, white = 0, pixels = 0;
    for (int y = 110; y < 490; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &frame.rgb[3 * (static_cast<size_t>(y) * width + x)];
            const int r = p[0], g = p[1], b = p[2];
            const int luminance = (r + g + b) / 3;
            const int chroma = std::max({r, g, b}) - std::min({r, g, b});
            grey += luminance > 70 && chroma < 45;
            white += luminance > 140 && chroma < 50;
            ++pixels;
        }
    return {static_cast<double>(grey) / pixels, static_cast<double>(white) / pixels};
}

// The first show time of a capture at captureFps whose scene time reaches each wanted time.
std::map<double, double> showTimes() {
    const showprocess::ProgramRun run = showprocess::runProgram(
        {std::string(ZENTHAR_BUILD_DIR) + "/zenthar-inspect", "schedule", "--fps=" + std::to_string(captureFps)}, 30);
    std::map<double, double> found;
    std::istringstream lines(run.output);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        double show = 0, scene = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf", &show, &scene) != 2) continue;
        for (const double wanted : framesAt)
            if (scene >= wanted && !found.count(wanted)) found[wanted] = show;
    }
    return found;
}

// One file per frame, in the test program's private folder.
std::string framePath(double sceneTime) {
    return testsupport::scratchPath("mesh_frame_" + std::to_string(static_cast<int>(sceneTime * 10)) + ".png").string();
}

struct Captures {
    std::map<double, Frame> frames;
    std::string errors;
};

const Captures& captures() {
    static const Captures made = [] {
        Captures c;
        const std::map<double, double> times = showTimes();
        std::vector<double> pending(std::begin(framesAt), std::end(framesAt));
        while (!pending.empty()) {
            std::vector<std::pair<double, pid_t>> running;
            std::vector<std::string> outputs;
            for (int k = 0; k < parallelCaptures && !pending.empty(); ++k) {
                const double s = pending.back();
                pending.pop_back();
                if (!times.count(s)) {
                    c.errors += "no show time for S = " + std::to_string(s) + "\n";
                    continue;
                }
                std::filesystem::remove(framePath(s));
                const std::string log = showprocess::outputFileFor("mesh-frame-" + std::to_string(k));
                running.emplace_back(
                    s, showprocess::startProgram({showprocess::zentharPath(), "--windowed", "--no-music", "--dialogs=no",
                                                  "--fps=" + std::to_string(captureFps),
                                                  "--frame=" + std::to_string(times.at(s)), "--out=" + framePath(s)},
                                                 {"SDL_AUDIODRIVER=dummy"}, log));
                outputs.push_back(log);
            }
            for (size_t k = 0; k < running.size(); ++k) {
                const showprocess::ProgramRun run = showprocess::waitForProgram(running[k].second, outputs[k], 240);
                Frame frame;
                if (run.status != 0 || !readPng(framePath(running[k].first), frame))
                    c.errors += "S = " + std::to_string(running[k].first) + ": " + run.output + "\n";
                else c.frames[running[k].first] = std::move(frame);
            }
        }
        return c;
    }();
    return made;
}

// Each mesh scene against a frame inside its window and one outside it, by the share of
// muted picture: the shells fill the middle of the picture, as a lit body and not a white
// sheet, and have parted out of view by S = 73.5; little is grey before cue 1 and the twirl
// mesh is there just after it; just before cue 2 the twirl alone, pale metal, shows only the
// small white of its highlights, and the spikes it grows after cue 2 bring white of their own.
TEST(MeshFrames, EachMeshSceneShowsInsideItsWindowOnly) {
    ASSERT_EQ(captures().frames.size(), std::size(framesAt)) << captures().errors;
    const auto at = [](double s) { return measure(captures().frames.at(s)); };
    struct Case {
        const char* scene;
        double s;
        double Neutral::*share;
        double above, below;   // the share lies strictly between them
    } cases[] = {
        {"shells", 50, &Neutral::grey, 0.2, 1},        {"shells", 50, &Neutral::white, -1, 0.4},
        {"shells", 73.5, &Neutral::white, -1, 0.01},   {"twirl", 73.5, &Neutral::grey, -1, 0.1},
        {"twirl", 76, &Neutral::grey, 0.1, 1},         {"spikes", 87, &Neutral::white, -1, 0.02},
        {"spikes", 95, &Neutral::white, 0.005, 1},     {"spikes", 100, &Neutral::white, 0.005, 1},
    };
    for (const Case& c : cases) {
        const double share = at(c.s).*c.share;
        EXPECT_GT(share, c.above) << c.scene << " at S = " << c.s;
        EXPECT_LT(share, c.below) << c.scene << " at S = " << c.s;
    }
}

}  // namespace
