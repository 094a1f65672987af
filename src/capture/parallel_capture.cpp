#include "capture/parallel_capture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "capture/capture.h"
#include "capture/capture_progress.h"
#include "platform/system/interrupts.h"
#include "platform/system/process.h"
#include "runtime/run_options.h"

namespace fs = std::filesystem;

namespace {

constexpr int defaultWorkerThreads = 2;

int rasteriserThreads() {
    const char* const text = std::getenv("LP_NUM_THREADS");
    const int threads = text != nullptr ? std::atoi(text) : 0;
    return threads > 0 ? threads : defaultWorkerThreads;
}

struct Worker {
    os::WorkerProcess process;
    bool done = false;
    fs::path folder;
    fs::path log;
};

// The arguments of a worker: the program's own, its output and job count replaced by its part.
std::vector<std::string> workerArguments(const std::string& program, const std::vector<std::string>& arguments,
                                         const fs::path& folder, int part, int parts) {
    std::vector<std::string> result = {program};
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool joined = argument.rfind("--jobs=", 0) == 0 || argument.rfind("--capture=", 0) == 0;
        const bool separate = argument == "--jobs" || argument == "--capture";
        if (separate) ++i;   // its value follows
        if (joined || separate) continue;
        result.push_back(argument);
    }
    result.push_back("--capture=" + folder.string());
    result.push_back("--part=" + std::to_string(part) + "/" + std::to_string(parts));
    return result;
}

// What a worker said last: its reason for failing.
std::string reasonIn(const fs::path& log) {
    std::ifstream file(log);
    std::stringstream text;
    text << file.rdbuf();
    std::string said = text.str();
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
    const size_t line = said.rfind('\n');
    if (line != std::string::npos) said = said.substr(line + 1);
    if (said.rfind("zenthar: ", 0) == 0) said = said.substr(9);
    return said.empty() ? "it said nothing" : said;
}

long long framesIn(const std::vector<Worker>& workers) {
    long long frames = 0;
    std::error_code error;
    for (const Worker& worker : workers) {
        for (fs::directory_iterator it(worker.folder, error), end; !error && it != end; it.increment(error)) {
            frames += it->path().extension() == ".png";
        }
    }
    return frames;
}

// Moves every frame into the output folder; false with the reason when one cannot be moved.
bool moveFrames(const std::vector<Worker>& workers, const fs::path& output, std::string& problem) {
    std::error_code error;
    for (const Worker& worker : workers) {
        for (const auto& entry : fs::directory_iterator(worker.folder, error)) {
            if (entry.path().extension() != ".png") continue;
            fs::rename(entry.path(), output / entry.path().filename(), error);
            if (error) {
                problem = "cannot move " + entry.path().string() + " into " + output.string() + ": " + error.message();
                return false;
            }
        }
        if (error) {
            problem = "cannot read " + worker.folder.string() + ": " + error.message();
            return false;
        }
    }
    return true;
}

}  // namespace

int captureWorkerCount(const RunOptions& options) {
    const int wanted = options.jobs > 0 ? options.jobs : std::max(1, os::usableCpuCount() / rasteriserThreads());
    return int(std::clamp<long long>(spanFrameCount(options), 1, wanted));
}

int runParallelCapture(const RunOptions& options, const std::vector<std::string>& arguments) {
    const int parts = captureWorkerCount(options);
    const fs::path output = options.captureDir;
    const fs::path staging =
        output.parent_path() / ("." + output.filename().string() + ".parts-" + std::to_string(os::processId()));
    std::error_code error;
    fs::remove_all(staging, error);
    fs::create_directories(staging, error);
    if (error) {
        std::fprintf(stderr, "zenthar: cannot create %s: %s\n", staging.string().c_str(), error.message().c_str());
        return 1;
    }
    const std::string program = os::ownProgramPath();
    // Each worker's rasteriser gets its share of the CPUs unless told otherwise.
    const std::string threads = std::to_string(
        std::getenv("LP_NUM_THREADS") != nullptr ? rasteriserThreads() : std::max(1, os::usableCpuCount() / parts));

    std::vector<Worker> workers(static_cast<size_t>(parts));
    std::string failure;
    for (int k = 0; k < parts && failure.empty(); ++k) {
        Worker& worker = workers[size_t(k)];
        worker.folder = staging / std::to_string(k + 1);
        worker.log = staging / (std::to_string(k + 1) + ".log");
        std::string problem;
        if (!worker.process.start(workerArguments(program, arguments, worker.folder, k + 1, parts), "LP_NUM_THREADS",
                                  threads, worker.log.string(), problem)) {
            worker.done = true;
            failure = "cannot start worker " + std::to_string(k + 1) + ": " + problem;
        }
    }

    CaptureProgress progress;
    progress.start(spanFrameCount(options));
    long long shown = 0;
    int running = parts;
    while (failure.empty() && running > 0 && os::interruptStatus() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        for (int k = 0; k < parts && failure.empty(); ++k) {
            Worker& worker = workers[size_t(k)];
            if (worker.done || !worker.process.poll()) continue;
            worker.done = true;
            running -= 1;
            if (!worker.process.succeeded()) {
                failure = "worker " + std::to_string(k + 1) + " of " + std::to_string(parts) + " failed (" +
                          worker.process.howItEnded() + "): " + reasonIn(worker.log);
            }
        }
        for (const long long frames = framesIn(workers); shown < frames; ++shown) {
            progress.frameDone(options.captureFrom + double(shown) / options.fps);
        }
    }
    const int interrupted = os::interruptStatus();
    if (interrupted != 0) failure = "interrupted";
    for (Worker& worker : workers) worker.process.stop();
    const long long written = framesIn(workers);
    if (failure.empty() && !moveFrames(workers, output, failure)) failure = "joining the parts: " + failure;
    fs::remove_all(staging, error);
    if (!failure.empty()) {
        std::fprintf(stderr, "\nzenthar: %s; nothing was written to %s\n", failure.c_str(), output.string().c_str());
        return interrupted != 0 ? interrupted : 1;
    }
    progress.finish(written, "written to " + output.string() + " by " + std::to_string(parts) + " workers");
    return 0;
}
