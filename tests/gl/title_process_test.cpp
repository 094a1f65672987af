// The status line reaches the real window every frame, and the show ends cleanly when the
// window is closed while the music plays.

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/program_run.h"
#include "support/show_process.h"
#include "support/vorbis_writer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The title of the program's window, as xdotool reads it.
std::string windowTitle(const testsupport::ProgramFolder& program, pid_t pid) {
    const fs::path names = program.folder / "title.txt";
    const pid_t query = showprocess::startProgram(
        {"xdotool", "search", "--sync", "--all", "--pid", std::to_string(pid), "--name", ".", "getwindowname"}, {},
        names.string(), (program.folder / "xdotool-errors.txt").string());
    testsupport::waitForProcess(query, 60s);
    const std::string name = testsupport::contentsOf(names);
    return name.substr(0, name.find('\n'));
}

TEST(TitleProcess, WindowTitleIsTheLiveStatusLine) {
    const testsupport::PrivateDisplay display;
    ASSERT_TRUE(display.ready()) << "no X server of the test's own";
    testsupport::ProgramFolder program{ZENTHAR_BUILD_DIR};
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(testsupport::writeVorbisFile(program.trackPath(), 44100, 2, 20 * 44100, [](long long frame, int) {
        return float(0.3 * std::sin(2 * std::numbers::pi * 440.0 * double(frame) / 44100.0));
    }));
    const pid_t pid = program.start();
    ASSERT_GT(pid, 0);

    auto title = [&] { return windowTitle(program, pid); };
    auto timeIn = [](const std::string& name) { return std::atof(name.substr(45, 15).c_str()); };

    std::string first = title();
    for (int tries = 0; first.rfind("X:", 0) != 0 && tries < 100; ++tries) {   // still the creation title
        std::this_thread::sleep_for(100ms);
        first = title();
    }
    std::this_thread::sleep_for(1s);
    const std::string later = title();

    // Closing the window ends the show with the music still playing.
    kill(pid, SIGTERM);
    EXPECT_EQ(testsupport::waitForProcess(pid, 60s), 0) << program.errorText();

    ASSERT_GE(later.size(), 86u) << later;
    EXPECT_EQ(later.substr(0, 3), "X: ");
    EXPECT_EQ(later.substr(20, 3), "Y: ");
    EXPECT_EQ(later.substr(40, 5), "Time:");
    EXPECT_EQ(later.substr(60, 4), "Fps:");
    EXPECT_EQ(later.substr(80, 4), "Aux:");
    EXPECT_GT(timeIn(later), timeIn(first) + 0.5) << first << "\n" << later;
}

}  // namespace

namespace {

// --start-part brings the scene to the part's time as well as the music and the clock: the
// status line's scene time ("Aux:") is the one the schedule gives for its show time.
TEST(TitleProcess, PartJumpBringsTheSceneToThePartsTime) {
    const testsupport::PrivateDisplay display;
    ASSERT_TRUE(display.ready()) << "no X server of the test's own";
    testsupport::ProgramFolder program{ZENTHAR_BUILD_DIR};
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(testsupport::writeVorbisFile(program.trackPath(), 44100, 2, 80 * 44100, [](long long frame, int) {
        return float(0.3 * std::sin(2 * std::numbers::pi * 440.0 * double(frame) / 44100.0));
    }));
    const pid_t pid = program.start({"--start-part=2"});
    ASSERT_GT(pid, 0);
    std::string line = windowTitle(program, pid);
    for (int tries = 0; line.rfind("X:", 0) != 0 && tries < 300; ++tries) {
        std::this_thread::sleep_for(100ms);
        line = windowTitle(program, pid);
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(testsupport::waitForProcess(pid, 60s), 0) << program.errorText();
    ASSERT_GE(line.size(), 86u) << line;
    const double showTime = std::atof(line.substr(45, 15).c_str());
    const double sceneTime = std::atof(line.substr(84).c_str());
    EXPECT_GE(showTime, 74.1) << line;

    // The scene time of the capture frame nearest that show time, through the same clocks.
    const showprocess::ProgramRun schedule =
        showprocess::runProgram({std::string(ZENTHAR_BUILD_DIR) + "/zenthar-inspect", "schedule", "--fps=60"});
    ASSERT_EQ(schedule.status, 0);
    const long long frame = std::llround(showTime * 60.0);
    std::istringstream rows(schedule.output);
    std::string text;
    double expected = -100.0;
    for (long long k = 0; std::getline(rows, text) && k <= frame; ++k) {
        if (k == frame) expected = std::atof(text.substr(text.find(',') + 1).c_str());
    }
    EXPECT_NEAR(sceneTime, expected, 0.5) << line;
}

}  // namespace
