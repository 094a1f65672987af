// The status line reaches the real window every frame, and the show ends cleanly when the
// window is closed while the music plays.

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/program_run.h"
#include "support/show_process.h"
#include "support/vorbis_writer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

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

    auto title = [&] {
        const fs::path names = program.folder / "title.txt";
        const pid_t query = showprocess::startProgram(
            {"xdotool", "search", "--sync", "--all", "--pid", std::to_string(pid), "--name", ".", "getwindowname"},
            {}, names.string(), (program.folder / "xdotool-errors.txt").string());
        testsupport::waitForProcess(query, 60s);
        std::string name = testsupport::contentsOf(names);
        return name.substr(0, name.find('\n'));
    };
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
