// How the show looks to its audience, measured on frames of the real program with its music:
// the whole show captured at a low rate stays within its exposure limits (the inspect tool's
// check), and each title card's words stand out from the band around them at the moment the
// card is brightest.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "show/scene_timeline.h"
#include "support/png_image.h"
#include "support/scratch_folder.h"
#include "support/show_process.h"

namespace fs = std::filesystem;

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int width = 800, height = 600;
constexpr int bandTop = 125, bandBottom = 474;   // rows between the letterbox bars

// Show time of the first frame of a capture at fps whose scene time reaches s.
double showTimeFor(double s, int fps) {
    const showprocess::ProgramRun run = showprocess::runInspect("schedule --fps=" + std::to_string(fps), 30);
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        double show = 0, scene = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf", &show, &scene) == 2 && scene >= s) return show;
    }
    return -1;
}

std::string scratchFolder(const std::string& name) {
    const fs::path folder = testsupport::scratchPath(name);
    fs::remove_all(folder);
    return folder.string();
}

// Every frame at this rate outside the flash clips at most 5 % of the band, and no second
// outside the dark moments has a mean below 15 (the tool's --check); at 5 frames a second
// the capture samples every other frame the audience sees at 10.
TEST(ShowExposure, WholeShowStaysWithinTheExposureLimits) {
    const int fps = 5;
    const std::string folder = scratchFolder("exposure");
    const showprocess::ProgramRun capture = showprocess::runProgram(
        {showprocess::zentharPath(), "--windowed", "--dialogs=no", "--capture=" + folder, "--fps=" + std::to_string(fps)},
        900);
    ASSERT_EQ(capture.status, 0) << capture.output;
    const showprocess::ProgramRun check =
        showprocess::runInspect("exposure " + folder + " --fps=" + std::to_string(fps) + " --check", 120);
    fs::remove_all(folder);
    std::printf("%s\n", check.output.c_str());
    EXPECT_EQ(check.status, 0) << "over the limits; the per-second table is above";
}

struct Box {
    int x0, y0, x1, y1;   // frame pixels, top row 0, half-open
};

double luma(const testsupport::RgbImage& f, int x, int y) {
    const unsigned char* p = &f.rgb[(static_cast<size_t>(y) * f.width + x) * 3];
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

double percentile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    const size_t k = std::min(values.size() - 1, static_cast<size_t>(q * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(k), values.end());
    return values[k];
}

// Where the card lies in the frame: a quad of half-size 2 x 1 at the origin, seen from
// (0.3 (9 - S), 0, 7.3) through the frame's field of view, projected square onto 800 x 600.
Box cardBox(double s) {
    const double t = std::tan((75 + timeline::fovOffsetAt(s)) * pi / 360) * 7.3;
    const double centre = 0.3 * (s - 9) / t, halfWidth = 2 / t, halfHeight = 1 / t;
    return {static_cast<int>(width / 2.0 * (1 + centre - halfWidth)), static_cast<int>(height / 2.0 * (1 - halfHeight)),
            static_cast<int>(width / 2.0 * (1 + centre + halfWidth)), static_cast<int>(height / 2.0 * (1 + halfHeight))};
}

// Each card carries its two lines of words in its upper and lower half. A line's words are the
// brightest twentieth of its pixels in the cards' blue tint (the dust that drifts across some
// cards is green, and is not counted as words); the band around the card is its median beyond
// a margin.
TEST(ShowExposure, TitleWordsStandOutFromTheBandAroundThem) {
    struct Card {
        const char* name;
        double brightest;   // the scene time of its peak, half-way through its fade
    };
    const Card cards[] = {{"group", 10 + 2.78}, {"music", 13 + 2.78}, {"title", 16 + 2.78}};
    const int fps = 10;
    struct Capture {
        std::string out, log;
        pid_t pid;
    };
    std::vector<Capture> running;
    for (const Card& card : cards) {
        const double show = showTimeFor(card.brightest, fps);
        ASSERT_GT(show, 0);
        Capture c{testsupport::scratchPath(std::string("title_") + card.name + ".png").string(),
                  showprocess::outputFileFor(std::string("title_") + card.name), 0};
        c.pid = showprocess::startProgram({showprocess::zentharPath(), "--windowed", "--dialogs=no", "--force",
                                           "--fps=" + std::to_string(fps), "--frame=" + std::to_string(show),
                                           "--out=" + c.out},
                                          {"SDL_AUDIODRIVER=dummy"}, c.log);
        running.push_back(c);
    }
    for (size_t i = 0; i < running.size(); ++i) {
        const showprocess::ProgramRun run = showprocess::waitForProgram(running[i].pid, running[i].log, 240);
        const testsupport::RgbImage frame = testsupport::readRgbPng(running[i].out);
        std::remove(running[i].out.c_str());
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_EQ(frame.width, width);
        ASSERT_EQ(frame.height, height);

        const Card& card = cards[i];
        const Box box = cardBox(card.brightest);
        const int margin = 24, reach = 90;
        std::vector<double> around, upper, lower;
        for (int y = bandTop; y <= bandBottom; ++y)
            for (int x = 0; x < width; ++x) {
                const bool inCard = x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1;
                const int dx = std::max({box.x0 - margin - x, x - (box.x1 + margin - 1), 0});
                const int dy = std::max({box.y0 - margin - y, y - (box.y1 + margin - 1), 0});
                const unsigned char* p = &frame.rgb[(static_cast<size_t>(y) * width + x) * 3];
                if (inCard && p[2] >= p[1]) (y < (box.y0 + box.y1) / 2 ? upper : lower).push_back(luma(frame, x, y));
                else if ((dx > 0 || dy > 0) && dx <= reach && dy <= reach) around.push_back(luma(frame, x, y));
            }
        const double band = percentile(around, 0.5);
        const double upperWords = percentile(upper, 0.95), lowerWords = percentile(lower, 0.95);
        std::printf("%s card at S = %.2f, box %d-%d x %d-%d: upper words %.0f, lower words %.0f, band around %.0f\n",
                    card.name, card.brightest, box.x0, box.x1, box.y0, box.y1, upperWords, lowerWords, band);
        EXPECT_GE(upperWords - band, 60) << card.name << " card, upper line";
        EXPECT_GE(lowerWords - band, 60) << card.name << " card, lower line";
    }
}

}  // namespace
