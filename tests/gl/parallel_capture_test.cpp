// Captures drawn by several processes: --jobs in one machine's worth of processes and --part
// run by GNU parallel give the frames of a capture in one process byte for byte; a worker that
// dies fails the whole capture with its reason and leaves nothing in the output folder.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.h"
#include "support/show_process.h"

namespace fs = std::filesystem;
using showprocess::ProgramRun;
using showprocess::runProgram;
using showprocess::zentharPath;
using testsupport::contentsOf;
using testsupport::freshFolder;

namespace {

// 1.5 s at 10 frames per second: 16 frames, enough for unequal parts.
const std::vector<std::string> span = {"--fps=10", "--from=100", "--to=101.5"};

std::vector<std::string> captureInto(const fs::path& folder, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {zentharPath(), "--capture=" + folder.string()};
    arguments.insert(arguments.end(), span.begin(), span.end());
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

// File name to contents, of the PNG frames in the folders.
std::map<std::string, std::string> framesIn(const std::vector<fs::path>& folders) {
    std::map<std::string, std::string> frames;
    for (const fs::path& folder : folders) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".png") frames[entry.path().filename().string()] = contentsOf(entry.path());
        }
    }
    return frames;
}

const std::map<std::string, std::string>& framesOfOneProcess() {
    static const std::map<std::string, std::string> frames = [] {
        const fs::path folder = freshFolder("jobs-one");
        const ProgramRun run = runProgram(captureInto(folder));
        EXPECT_EQ(run.status, 0) << run.output;
        auto found = framesIn({folder});
        fs::remove_all(folder);
        return found;
    }();
    return frames;
}

TEST(ParallelCapture, FourWorkersWriteTheFramesOfOneProcess) {
    const fs::path folder = freshFolder("jobs-four");
    const ProgramRun run = runProgram(captureInto(folder / "frames", {"--jobs=4"}));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("16 frames"), std::string::npos) << run.output;
    const auto frames = framesIn({folder / "frames"});
    ASSERT_EQ(frames.size(), 16u);
    EXPECT_TRUE(frames == framesOfOneProcess());
    // The workers' own folders are gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::remove_all(folder);
}

TEST(ParallelCapture, PartsDrawnByGnuParallelJoinToTheWholeCapture) {
    const fs::path folder = freshFolder("jobs-parts");
    std::string command = zentharPath() + " --capture=" + (folder / "part{}").string() + " --part={}/3";
    for (const std::string& argument : span) command += " " + argument;
    // --sshlogin : is this machine; a list of machines spreads the parts over them.
    const ProgramRun run = runProgram({"parallel", "--will-cite", "--halt", "now,fail=1", "--sshlogin", ":", command,
                                       ":::", "1", "2", "3"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(framesIn({folder / "part1"}).size(), 5u);   // 16 frames in 5, 5 and 6
    EXPECT_TRUE(framesIn({folder / "part1", folder / "part2", folder / "part3"}) == framesOfOneProcess());
    fs::remove_all(folder);
}

// The process ids of the children of a process.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::ifstream file("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    std::vector<pid_t> children;
    for (pid_t child = 0; file >> child;) children.push_back(child);
    return children;
}

// A part of a capture starts at its own --from, after rehearsal frames that draw nothing, and
// must still draw the frames of a capture from the start. Frame 904 at 10 frames per second
// once came out with one slice drawn differently when the capture started at 50.8 instead of
// 50 (how the driver split that slice depended on how much had been drawn before it).
TEST(ParallelCapture, ALateStartDrawsTheFramesOfAnEarlierStart) {
    struct Start {
        const char* from;
        fs::path folder;
        ProgramRun run;
    };
    std::vector<Start> starts = {{"50", freshFolder("start-50"), {}}, {"50.8", freshFolder("start-50.8"), {}}};
    std::vector<std::thread> captures;
    for (Start& start : starts)
        captures.emplace_back([&start] {
            start.run = runProgram({zentharPath(), "--capture=" + start.folder.string(), "--fps=10",
                                    std::string("--from=") + start.from, "--to=90.41"});
        });
    for (std::thread& capture : captures) capture.join();
    std::vector<std::map<std::string, std::string>> frames;
    for (const Start& start : starts) {
        ASSERT_EQ(start.run.status, 0) << "--from=" << start.from << "\n" << start.run.output;
        frames.push_back(framesIn({start.folder}));
        fs::remove_all(start.folder);
    }
    ASSERT_EQ(frames[1].size(), 397u);
    for (const auto& [name, contents] : frames[1]) {
        ASSERT_EQ(frames[0].count(name), 1u) << name;
        EXPECT_TRUE(frames[0].at(name) == contents) << name << " differs between --from=50 and --from=50.8";
    }
}

TEST(ParallelCapture, AKilledWorkerFailsTheCaptureAndLeavesNoFrames) {
    const fs::path folder = freshFolder("jobs-killed");
    const fs::path output = folder / "frames";
    std::vector<std::string> arguments = {zentharPath(), "--capture=" + output.string(), "--fps=10", "--from=100",
                                          "--to=130", "--jobs=3"};
    const std::string log = folder.string() + ".log";
    const pid_t parent = showprocess::startProgram(arguments, {"SDL_AUDIODRIVER=dummy"}, log);
    ASSERT_GT(parent, 0);
    std::vector<pid_t> workers;
    for (int tries = 0; tries < 200 && workers.size() < 3; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        workers = childrenOf(parent);
    }
    ASSERT_EQ(workers.size(), 3u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));   // some frames written by now
    kill(workers[1], SIGKILL);
    const ProgramRun run = showprocess::waitForProgram(parent, log, 120);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("worker 2 of 3 failed (it was killed by signal 9)"), std::string::npos) << run.output;
    // The output folder this run made goes with the failure; neither the workers' folders nor
    // the workers themselves are left.
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0);
    for (const pid_t worker : workers) EXPECT_NE(kill(worker, 0), 0) << worker;
    fs::remove_all(folder);
}

}  // namespace
