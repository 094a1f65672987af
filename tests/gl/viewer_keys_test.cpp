// The viewer's keys in the real-time show, pressed as a person presses them (xdotool on a
// display of the test's own), and --size=desktop on screens of other shapes: what the window
// shows is compared with the capture of the same moment.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/png_image.h"
#include "support/program_run.h"
#include "support/show_process.h"

namespace fs = std::filesystem;
using showprocess::ProgramRun;
using showprocess::runOnOwnDisplay;
using showprocess::runProgram;
using showprocess::zentharPath;
using testsupport::freshFolder;
using testsupport::readRgbPng;
using testsupport::RgbImage;

namespace {

// The capture's frame at a show time, without music as the keyed runs below.
RgbImage capturedFrame(const fs::path& folder, const std::string& time, const std::string& size = "") {
    const fs::path file = folder / ("captured-" + time + "-" + size + ".png");
    std::vector<std::string> arguments = {zentharPath(), "--no-music", "--force", "--frame=" + time,
                                          "--out=" + file.string()};
    if (!size.empty()) arguments.push_back("--size=" + size);
    const ProgramRun run = runProgram(arguments);
    EXPECT_EQ(run.status, 0) << run.output;
    return readRgbPng(file.string());
}

// A shell script's first lines: the show started with the arguments, its window found.
// landed waits until the title says the show has reached a time (its first digits), then a
// little longer for that frame to be presented.
std::string startShow(const std::string& arguments) {
    return "landed() { until xdotool getwindowname $id | grep -q \"Time:$1\"; do sleep 0.1; done; sleep 0.5; }; "
           "\"$ZENTHAR\" " + arguments + " & pid=$!; "
           "id=$(xdotool search --sync --all --pid $pid --name . | head -1); sleep 2; ";
}

std::string shot(const fs::path& file) { return "import -window \"$id\" -depth 8 '" + file.string() + "'; "; }

const std::string endShow = "kill -TERM $pid; wait $pid";

long long differingPixels(const RgbImage& a, const RgbImage& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return -1;
    long long count = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3) count += !std::equal(&a.rgb[i], &a.rgb[i] + 3, &b.rgb[i]);
    return count;
}

TEST(ViewerKeys, SeeksLandOnTheCapturedFrameForwardAndBack) {
    const fs::path folder = freshFolder("keys-seek");
    // Paused first, so that each picture stays the one the seek landed on: part 2 is at 74.1 s,
    // Right adds 5 s, two Lefts go back 10 s, Page Down 30 s and Page Up 30 s again.
    const std::string script = startShow("--windowed --no-music --dialogs=no") +
                               "xdotool key --window $id space; sleep 0.5; "
                               "xdotool key --window $id 2; landed 74.1; " + shot(folder / "74.1.png") +
                               "xdotool key --window $id Right; landed 79.1; " + shot(folder / "79.1.png") +
                               "xdotool key --window $id Left Left; landed 69.1; " + shot(folder / "69.1.png") +
                               "xdotool key --window $id Next; landed 39.1; " + shot(folder / "39.1.png") +
                               "xdotool key --window $id Prior; landed 69.1; " + shot(folder / "69.1-again.png") +
                               endShow;
    const ProgramRun run = runOnOwnDisplay("1024x768x24", script, 120.0);
    EXPECT_EQ(run.status, 0) << run.output;
    const struct {
        const char* shot;
        const char* time;
    } cases[] = {{"74.1", "74.1"}, {"79.1", "79.1"}, {"69.1", "69.1"}, {"39.1", "39.1"}, {"69.1-again", "69.1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        const RgbImage window = readRgbPng((folder / (std::string(c.shot) + ".png")).string());
        EXPECT_EQ(differingPixels(window, capturedFrame(folder, c.time)), 0);
    }
    fs::remove_all(folder);
}

TEST(ViewerKeys, SpaceHoldsThePictureAndTheMusicAndPlaysOn) {
    const fs::path folder = freshFolder("keys-pause");
    const fs::path sound = folder / "sound.raw";
    // The disk driver writes what the device is sent; paused, that is silence.
    const std::string script =
        "export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + sound.string() + "'; " +
        startShow("--windowed --dialogs=no") +
        "xdotool key --window $id 2; landed 74.1; xdotool key --window $id space; sleep 1; " +
        shot(folder / "a.png") + "s1=$(stat -c %s '" + sound.string() + "'); sleep 1.5; " + shot(folder / "b.png") +
        "s2=$(stat -c %s '" + sound.string() + "'); xdotool key --window $id space; sleep 1.5; " + shot(folder / "c.png") +
        "s3=$(stat -c %s '" + sound.string() + "'); echo \"sizes $s1 $s2 $s3\"; " + endShow;
    const ProgramRun run = runOnOwnDisplay("1024x768x24", script, 120.0);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(differingPixels(readRgbPng((folder / "a.png").string()), readRgbPng((folder / "b.png").string())), 0);
    EXPECT_GT(differingPixels(readRgbPng((folder / "b.png").string()), readRgbPng((folder / "c.png").string())), 1000);

    const size_t at = run.output.find("sizes ");
    ASSERT_NE(at, std::string::npos) << run.output;
    long long s1 = 0, s2 = 0, s3 = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str() + at, "sizes %lld %lld %lld", &s1, &s2, &s3), 3) << run.output;
    std::ifstream file(sound, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GE((long long)bytes.size(), s3);
    ASSERT_GT(s2 - s1, 44100) << "the device went on while paused";
    // Paused: silence (a device buffer sent before the pause may still arrive first).
    EXPECT_TRUE(std::all_of(bytes.begin() + s1 + 16384, bytes.begin() + s2, [](char b) { return b == 0; }));
    // Playing again: the music.
    EXPECT_GT(std::count_if(bytes.begin() + s2 + 16384, bytes.begin() + s3, [](char b) { return b != 0; }), 10000);
    fs::remove_all(folder);
}

// The show times the window title gave, one line "Time: SECONDS" each.
std::vector<double> titleTimes(const std::string& output) {
    std::vector<double> times;
    for (size_t at = output.find("Time:"); at != std::string::npos; at = output.find("Time:", at + 5)) {
        times.push_back(std::atof(output.c_str() + at + 5));
    }
    return times;
}

TEST(ViewerKeys, ALoopPlaysItsSpanOverAndOver) {
    // The title shows the show time of each frame; it is read ten times a second for 20 s or more,
    // since each pass back is a seek that takes seconds on a slow or busy machine.
    const std::string script = startShow("--windowed --no-music --dialogs=no --loop=40:41") + "landed 40; " +
                               "for i in $(seq 200); do xdotool getwindowname $id; sleep 0.1; done; " + endShow;
    const ProgramRun run = runOnOwnDisplay("1024x768x24", script, 120.0);
    EXPECT_EQ(run.status, 0) << run.output;
    const std::vector<double> times = titleTimes(run.output);
    ASSERT_GT(times.size(), 40u) << run.output;
    int wraps = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_GE(times[i], 40.0) << i;
        EXPECT_LT(times[i], 41.0 + 0.25) << i;
        wraps += i > 0 && times[i] < times[i - 1];
    }
    EXPECT_GE(wraps, 2) << run.output;
}

TEST(ViewerKeys, WithoutKeysSpaceChangesNothing) {
    const fs::path folder = freshFolder("keys-off");
    const std::string script = startShow("--windowed --no-music --dialogs=no --no-keys") +
                               "xdotool key --window $id space; sleep 0.5; " + shot(folder / "a.png") + "sleep 0.5; " +
                               shot(folder / "b.png") + endShow;
    const ProgramRun run = runOnOwnDisplay("1024x768x24", script, 120.0);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_GT(differingPixels(readRgbPng((folder / "a.png").string()), readRgbPng((folder / "b.png").string())), 0);
    fs::remove_all(folder);
}

TEST(ViewerKeys, FTogglesBetweenTheWindowAndTheWholeScreen) {
    const fs::path folder = freshFolder("keys-fullscreen");
    const std::string script = startShow("--windowed --no-music --dialogs=no") +
                               "xdotool key --window $id f; sleep 1.5; xdotool getwindowgeometry $id; " +
                               "import -window root -depth 8 '" + (folder / "screen.png").string() + "'; " +
                               "xdotool key --window $id f; sleep 1.5; xdotool getwindowgeometry $id; " + endShow;
    const ProgramRun run = runOnOwnDisplay("1024x768x24", script, 120.0);
    EXPECT_EQ(run.status, 0) << run.output;
    const size_t full = run.output.find("Geometry: 1024x768");
    EXPECT_NE(full, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Geometry: 800x600", full), std::string::npos) << run.output;
    // Fullscreen, the 4:3 picture fills the 4:3 screen: lit in the band, black in the bars.
    const RgbImage screen = readRgbPng((folder / "screen.png").string());
    ASSERT_EQ(screen.width, 1024);
    long long litInBand = 0;
    for (int y = 300; y < 470; ++y)
        for (int x = 0; x < 1024; ++x) litInBand += screen.rgb[(size_t(y) * 1024 + x) * 3 + 1] > 8;
    EXPECT_GT(litInBand, 1024 * 170 / 10);
    fs::remove_all(folder);
}

TEST(ViewerKeys, HShowsTheKeyListOverThePictureForAFewSeconds) {
    const fs::path folder = freshFolder("keys-list");
    // Paused, so that only the list changes the window.
    const std::string script = startShow("--windowed --no-music --dialogs=no") + "xdotool key --window $id 2; landed 74.1; " +
                               "xdotool key --window $id space; sleep 1; " + shot(folder / "before.png") +
                               "xdotool key --window $id h; sleep 1; " + shot(folder / "shown.png") + "sleep 5; " +
                               shot(folder / "after.png") + endShow;
    const ProgramRun run = runOnOwnDisplay("1024x768x24", script, 120.0);
    EXPECT_EQ(run.status, 0) << run.output;
    const RgbImage before = readRgbPng((folder / "before.png").string());
    const RgbImage shown = readRgbPng((folder / "shown.png").string());
    EXPECT_EQ(differingPixels(before, readRgbPng((folder / "after.png").string())), 0);
    ASSERT_EQ(shown.width, 800);
    ASSERT_EQ(shown.height, 600);
    // The list lies in the lower-left corner (columns 16-527, rows 328-583 from the top): there
    // the picture changes, nowhere else.
    long long inside = 0, outside = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const size_t i = (size_t(y) * 800 + x) * 3;
            const bool changed = !std::equal(&shown.rgb[i], &shown.rgb[i] + 3, &before.rgb[i]);
            (x >= 16 && x < 528 && y >= 328 && y < 584 ? inside : outside) += changed;
        }
    EXPECT_GT(inside, 5000);
    EXPECT_EQ(outside, 0);
    fs::remove_all(folder);
}

TEST(DesktopSize, CoversTheScreenWithThePictureOfThatSize) {
    const fs::path folder = freshFolder("desktop-size");
    for (const char* screen : {"1920x1080", "1280x1024"}) {
        SCOPED_TRACE(screen);
        const fs::path window = folder / (std::string(screen) + ".png");
        const std::string script = startShow("--size=desktop --no-music --dialogs=no") +
                                   "xdotool getwindowgeometry $id; xdotool key --window $id space; sleep 0.5; "
                                   "xdotool key --window $id 2; landed 74.1; "
                                   "import -window root -depth 8 '" + window.string() + "'; " + endShow;
        const ProgramRun run = runOnOwnDisplay(std::string(screen) + "x24", script, 120.0);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("Geometry: " + std::string(screen)), std::string::npos) << run.output;
        const RgbImage shown = readRgbPng(window.string());
        EXPECT_EQ(differingPixels(shown, capturedFrame(folder, "74.1", screen)), 0);
    }
    fs::remove_all(folder);
}

}  // namespace
