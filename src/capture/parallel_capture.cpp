/*
 * Splits one capture among several copies of this program and joins what they produce. The parent
 * starts each copy with rewritten arguments, then learns about it only from outside: its exit, its
 * log, and the files growing in its place under the staging folder. A failure text carries the
 * outcome through the run: while it is empty the next step goes ahead, and once it is set the
 * joining steps are skipped. Stopping the workers, counting their frames, joining and removing the
 * staging folder must stay in that order, because each step needs files the last one deletes.
 */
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
#include "capture/video_parts.h"
#include "platform/system/interrupts.h"
#include "platform/system/process.h"
#include "runtime/music_service.h"
#include "runtime/run_options.h"

namespace fs = std::filesystem;

namespace {

constexpr int defaultWorkerThreads = 2;
// A worker asked to stop finishes the frame in hand; one still running after this is killed.
constexpr double workerGraceSeconds = 5.0;

// A text that is no number reads as 0, so "abc", "0" and "-1" fall back to 2 just as an unset
// variable does, while "4" gives 4. The result is at least 1, which lets captureWorkerCount divide
// by it.
int rasteriserThreads() {
    const char* const text = std::getenv("LP_NUM_THREADS");
    const int threads = text != nullptr ? std::atoi(text) : 0;
    return threads > 0 ? threads : defaultWorkerThreads;
}

struct Worker {
    os::WorkerProcess process;
    // Set when the process was seen to end or never started; such a worker is not polled again, so
    // it is taken off the running count only once.
    bool done = false;
    fs::path output;     // its folder of frames, or its part file
    fs::path progress;   // a video worker's count of frames: a byte each
    // Read back by reasonIn when the worker fails.
    fs::path log;
};

// The arguments of a worker: the program's own, its output and job count replaced by its part.
std::vector<std::string> workerArguments(const std::string& program, const std::vector<std::string>& arguments,
                                         const Worker& worker, bool video, int part, int parts) {
    std::vector<std::string> result = {program};
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        bool replaced = false;
        for (const std::string name : {"--jobs", "--capture", "--video"}) {
            // Both spellings are dropped: "--jobs 4" loses two arguments, "--jobs=4" one. The
            // reference still names the option after the index has moved on to its value.
            if (argument == name) ++i;   // its value follows
            replaced = replaced || argument == name || argument.rfind(name + "=", 0) == 0;
        }
        if (!replaced) result.push_back(argument);
    }
    result.push_back((video ? "--video=" : "--capture=") + worker.output.string());
    result.push_back("--part=" + std::to_string(part) + "/" + std::to_string(parts));
    if (video) result.push_back("--worker-progress=" + worker.progress.string());
    // The parent's process id, the same number stagingFolderName puts in the folder's name, so
    // that a worker left alone can tell which folder to remove.
    result.push_back("--worker-of=" + std::to_string(os::processId()));
    return result;
}

// A worker's summary line, "zenthar: N frames ... (R frames/s)", which is no reason.
bool isSummary(const std::string& line) {
    // Position 9 is just past "zenthar: ". At least one digit must follow, then " frames ", and
    // the line must end in the rate, so an error that merely begins with a number is still taken
    // as a reason.
    const size_t digits = line.find_first_not_of("0123456789", 9);
    const std::string rate = " frames/s)";
    return digits > 9 && digits != std::string::npos && line.compare(digits, 8, " frames ") == 0 &&
           line.size() > rate.size() && line.compare(line.size() - rate.size(), rate.size(), rate) == 0;
}

// What a worker said last: its reason for failing, the last message it wrote but its summary,
// with ffmpeg's words quoted below it.
std::string reasonIn(const fs::path& log) {
    std::ifstream file(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    size_t start = lines.size();
    // Searched from the end, since earlier messages may be warnings that the worker survived.
    for (size_t i = lines.size(); i-- > 0;) {
        if (lines[i].rfind("zenthar: ", 0) == 0 && !isSummary(lines[i])) {
            start = i;
            break;
        }
    }
    // Without a message of the program's own, the last line of the log has to do, such as one
    // printed by the system or a library.
    if (start == lines.size()) return lines.empty() ? "it said nothing" : lines.back();
    std::string said = lines[start].substr(9);
    // Two leading spaces are how the video encoder indents ffmpeg's words; the first line without
    // them ends the quotation.
    for (size_t i = start + 1; i < lines.size() && lines[i].rfind("  ", 0) == 0; ++i) said += "\n" + lines[i];
    return said;
}

long long framesIn(const std::vector<Worker>& workers, bool video) {
    long long frames = 0;
    std::error_code error;
    for (const Worker& worker : workers) {
        if (video) {
            // A file that does not exist yet counts as no frames: the worker may not have got that
            // far.
            const auto bytes = fs::file_size(worker.progress, error);
            if (!error) frames += (long long)bytes;
            continue;
        }
        for (fs::directory_iterator it(worker.output, error), end; !error && it != end; it.increment(error)) {
            // Frames still being written have names ending in .tmp, so only whole ones are
            // counted.
            frames += it->path().extension() == ".png";
        }
    }
    return frames;
}

// Moves every frame into the output folder; false with the reason when one cannot be moved.
bool moveFrames(const std::vector<Worker>& workers, const fs::path& output, std::string& problem) {
    std::error_code error;
    for (const Worker& worker : workers) {
        for (const auto& entry : fs::directory_iterator(worker.output, error)) {
            if (entry.path().extension() != ".png") continue;
            fs::rename(entry.path(), output / entry.path().filename(), error);
            if (error) {
                problem = "cannot move " + entry.path().string() + " into " + output.string() + ": " + error.message();
                return false;
            }
        }
        // Reached with an error when the folder could not be opened: the loop above then has no
        // entries and would otherwise pass for an empty part.
        if (error) {
            problem = "cannot read " + worker.output.string() + ": " + error.message();
            return false;
        }
    }
    return true;
}

}  // namespace

std::string stagingFolderName(long processId) { return ".zenthar-jobs-" + std::to_string(processId); }

int captureWorkerCount(const RunOptions& options) {
    // With 16 usable CPUs and 2 rasteriser threads, auto wants 8 workers. A span that can be cut
    // into only 3 parts brings that down to 3, and a limit of 0 still gives 1.
    const int wanted = options.jobs > 0 ? options.jobs : std::max(1, os::usableCpuCount() / rasteriserThreads());
    return int(std::clamp<long long>(spanPartLimit(options), 1, wanted));
}

int runParallelCapture(const RunOptions& options, const std::vector<std::string>& arguments) {
    const int parts = captureWorkerCount(options);
    const bool video = options.captureDir.empty();
    const fs::path output = video ? options.videoFile : options.captureDir;
    // The workers' files stay on the output's file system, so that the frames move into place
    // by renaming, under a short name whatever the output's own.
    const fs::path staging = (video ? output.parent_path() : output) / stagingFolderName(os::processId());
    std::error_code error;
    // Process ids are reused, so a folder of this name may remain from an earlier run; its frames
    // would be counted and moved with the new ones.
    fs::remove_all(staging, error);
    fs::create_directories(staging, error);
    if (error) {
        std::fprintf(stderr, "zenthar: cannot create %s: %s\n", staging.string().c_str(), error.message().c_str());
        return 1;
    }
    // A video's join adds the music: it is read before any worker starts.
    if (video && options.musicEnabled) {
        std::string problem;
        if (!loadMusicTrack(problem)) {
            std::fprintf(stderr, "zenthar: %s\n", problem.c_str());
            fs::remove_all(staging, error);
            return 1;
        }
    }
    const std::string program = os::ownProgramPath();
    // Each worker's rasteriser gets its share of the CPUs unless told otherwise.
    const std::string threads = std::to_string(
        std::getenv("LP_NUM_THREADS") != nullptr ? rasteriserThreads() : std::max(1, os::usableCpuCount() / parts));

    std::vector<Worker> workers(static_cast<size_t>(parts));
    std::string failure;
    for (int k = 0; k < parts && failure.empty(); ++k) {
        Worker& worker = workers[size_t(k)];
        worker.output = staging / (std::to_string(k + 1) + (video ? ".mp4" : ""));
        worker.progress = staging / (std::to_string(k + 1) + ".progress");
        worker.log = staging / (std::to_string(k + 1) + ".log");
        std::string problem;
        // Parts are numbered from 1, in the arguments as in the file names.
        if (!worker.process.start(workerArguments(program, arguments, worker, video, k + 1, parts), "LP_NUM_THREADS",
                                  threads, worker.log.string(), problem)) {
            worker.done = true;
            failure = "cannot start worker " + std::to_string(k + 1) + ": " + problem;
        }
    }

    CaptureProgress progress;
    progress.start(spanFrameCount(options));
    long long shown = 0;
    int running = parts;
    // The first failure ends the wait, without letting the other workers draw frames that would be
    // thrown away.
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
        // Counted after the polls, so the last frames of a worker just seen to end still reach the
        // bar. Workers draw different parts at once, so the time shown stands for the amount done:
        // 60 frames at 30 fps from 10 s show as 12 s, whichever frames they are.
        for (const long long frames = framesIn(workers, video); shown < frames; ++shown) {
            progress.frameDone(options.captureFrom + double(shown) / options.fps);
        }
    }
    const int interrupted = os::interruptStatus();
    if (interrupted != 0) failure = "interrupted";
    // Everyone is asked before anyone is awaited, so the workers wind down side by side rather
    // than one after another.
    for (Worker& worker : workers) worker.process.requestStop();
    for (Worker& worker : workers) worker.process.awaitEnd(workerGraceSeconds);
    // Counted before the join, which empties the workers' folders.
    const long long written = framesIn(workers, video);
    int status = interrupted != 0 ? interrupted : 1;
    // --force into an earlier capture: its frames go as a single process removes them.
    if (failure.empty() && !video && options.force && !removeEarlierFrames(output.string(), failure)) {
        failure = "joining the parts: " + failure;
    }
    if (failure.empty() && !video && !moveFrames(workers, output, failure)) failure = "joining the parts: " + failure;
    if (failure.empty() && video) {
        std::vector<std::string> files;
        // Worker order is part order, and so the order of the pictures in the film.
        for (const Worker& worker : workers) files.push_back(worker.output.string());
        std::string problem;
        status = joinPartFiles(files, options.musicEnabled, output.string(), problem);
        if (status != 0) failure = os::interruptStatus() != 0 ? "interrupted" : "joining the parts: " + problem;
    }
    fs::remove_all(staging, error);
    if (!failure.empty()) {
        // The line break first moves off the progress bar, which may still hold the current line.
        std::fprintf(stderr, "\nzenthar: %s; nothing was written to %s\n", failure.c_str(), output.string().c_str());
        return status;
    }
    progress.finish(written, (video ? "encoded into " : "written to ") + output.string() + " by " +
                                 std::to_string(parts) + " workers");
    return 0;
}
