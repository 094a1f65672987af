#include "capture/capture.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "capture/capture_outputs.h"
#include "capture/capture_progress.h"
#include "capture/pending_file.h"
#include "capture/video_encoder.h"
#include "capture/video_parts.h"
#include "platform/display/gl_context.h"
#include "platform/system/interrupts.h"
#include "runtime/frame_driver.h"
#include "runtime/frame_layout.h"
#include "runtime/run_options.h"
#include "runtime/show_run.h"
#include "toolkit/frame_profile.h"

namespace fs = std::filesystem;

// What every kind of capture shares; what each kind writes is its output's. The run holds it
// (ShowRun::capture) from prepareCapture or openCaptureTarget on.
struct CaptureState {
    CaptureState() = default;
    CaptureState(const CaptureState&) = delete;
    CaptureState& operator=(const CaptureState&) = delete;
    // A capture that goes with its run unfinished is cut off (cutOffCapture).
    ~CaptureState();

    RunOptions options;                     // of the run, as the capture began
    std::unique_ptr<CaptureOutput> output;  // null outside capture mode
    FrameSource source;                     // the framebuffer the picture is drawn into
    CaptureSpan span;
    CapturedFrame frame;                    // the frame in hand
    std::FILE* workerProgress = nullptr;    // --jobs asks its workers for a byte per frame kept
    CaptureProgress progress;
    long long kept = 0;                     // frames kept: drawn in the span and handed to the output
    int interruptStatus = 0;                // the exit status of an interrupted capture
    bool begun = false;                     // the target is open: frames may come
    bool failed = false;
    bool closed = false;
};

namespace {

// Frames within this distance of a bound count as on it: k / fps is not always exact.
constexpr double timeTolerance = 1e-9;
// Frames this far before the first kept one are drawn in full, so that feedback effects settle.
constexpr double drawnLeadIn = 2.0;


bool isVideo(const RunOptions& options) { return options.framePng.empty() && options.captureDir.empty() && !options.videoFile.empty(); }

double lastShowTime(const RunOptions& options) {
    const double end = double(showEndTime);
    return options.captureTo >= 0.0 ? std::min(options.captureTo, end) : end;
}

// Frame numbers k >= 1 with from <= k / fps <= to.
long long firstFrameOf(double from, int fps) { return std::max(1LL, (long long)std::ceil(from * fps - 1e-6)); }
long long lastFrameOf(double to, int fps) { return (long long)std::floor(to * fps + 1e-6); }

// The frames of part K of N: the span's frames cut into N runs as equal as can be.
FrameSpan partFrames(long long first, long long last, int part, int parts) {
    const long long total = last - first + 1;
    return FrameSpan{first + total * (part - 1) / parts, first + total * part / parts - 1};
}

// The capture of the run in hand, for a process that ends under it (cutOffAtExit).
std::weak_ptr<CaptureState> captureAtExit;

void fail(CaptureState& capture, const std::string& text) {
    if (!text.empty()) std::fprintf(stderr, "\nzenthar: %s\n", text.c_str());
    capture.failed = true;
}

bool refuse(const std::string& text) {
    std::fprintf(stderr, "zenthar: %s\n", text.c_str());
    return false;
}

// The folder takes a new file: a temporary name is created there and removed again.
bool probeFolder(const fs::path& folder) {
    PendingFile probe;
    std::string error;
    if (!probe.create((folder / "frame_000000.png").string(), error)) return refuse(error);
    return true;
}

// The process ends under an unfinished capture (the display went away, or a library ended
// it): what is whole stays, every temporary file goes, and ffmpeg is stopped.
void cutOffCapture(CaptureState& capture) {
    if (!capture.closed && capture.begun && capture.output != nullptr) {
        const std::string note = capture.output->cutOff();
        if (capture.kept > 0) {
            std::fprintf(stderr, "\nzenthar: the capture was cut off after %lld frames (show time %.3f s)%s\n",
                         capture.output->written(capture.kept), capture.frame.showTime, note.c_str());
        }
    }
    discardPendingFiles();
    // A folder made for frames that never came goes with the output.
    capture.output.reset();
}

void cutOffAtExit() {
    if (const std::shared_ptr<CaptureState> capture = captureAtExit.lock()) cutOffCapture(*capture);
    discardPendingFiles();
}

// The run's capture, made on first use; the process cuts it off should it end under it.
CaptureState& captureOf(ShowRun& run) {
    if (run.capture == nullptr) {
        run.capture = std::make_shared<CaptureState>();
        captureAtExit = run.capture;
    }
    return *run.capture;
}

}  // namespace

CaptureState::~CaptureState() { cutOffCapture(*this); }

// The name itself is tried for creation when it is free.
bool prepareOutputFile(const std::string& path, bool force) {
    std::error_code error;
    if (fs::is_directory(path, error)) return refuse(path + " is a folder");
    // Renaming the finished file into place would replace the link itself, such as the
    // system's /dev/stdout, not what it points to.
    if (fs::is_symlink(path, error)) return refuse(path + " is a symbolic link; a capture writes only regular files");
    const bool exists = fs::exists(path, error);
    if (exists && !fs::is_regular_file(path, error)) return refuse(path + " is not a regular file; a capture writes only files");
    if (exists && !force) return refuse(path + " exists; use --force to overwrite it");
    const fs::path folder = fs::path(path).parent_path();
    if (!fs::is_directory(folder, error)) return refuse("no folder " + folder.string() + " to write " + path + " into");
    if (!exists) {
        std::FILE* const file = std::fopen(path.c_str(), "wbx");
        if (file == nullptr) return refuse("cannot create " + systemFailure(path));
        std::fclose(file);
        fs::remove(path, error);
    }
    return probeFolder(folder);
}

namespace {

bool isFrameName(const std::string& name) {
    return name.size() >= 10 && name.compare(0, 6, "frame_") == 0 && name.compare(name.size() - 4, 4, ".png") == 0;
}

}  // namespace

bool removeEarlierFrames(const std::string& folder, std::string& problem) {
    std::error_code error;
    std::vector<fs::path> earlier;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (isFrameName(entry.path().filename().string()) && !entry.is_directory(error)) earlier.push_back(entry.path());
    }
    if (error) {
        problem = "cannot read the folder " + folder + ": " + error.message();
        return false;
    }
    for (const fs::path& frame : earlier) {
        if (!fs::remove(frame, error) && error) {
            problem = "cannot remove the earlier frame " + frame.string() + ": " + error.message();
            return false;
        }
    }
    return true;
}

long long spanFrameCount(const RunOptions& options) {
    return std::max(0LL, lastFrameOf(lastShowTime(options), options.fps) - firstFrameOf(options.captureFrom, options.fps) + 1);
}

long long spanPartLimit(const RunOptions& options) {
    if (!isVideo(options)) return spanFrameCount(options);
    return segmentsTouched(firstFrameOf(options.captureFrom, options.fps), lastFrameOf(lastShowTime(options), options.fps),
                           options.fps);
}

int prepareCapture(ShowRun& run) {
    const RunOptions& options = run.options;
    // However the process ends from here on, no temporary file of a capture stays behind.
    std::atexit(cutOffAtExit);
    const double end = double(showEndTime);
    if (!options.framePng.empty() && options.frameTime > end) {
        return refuse("--frame lies after the end of the show (202.8 s)"), 2;
    }
    if (options.captureFrom > end) return refuse("--from lies after the end of the show (202.8 s)"), 2;
    const bool ofFrames = options.framePng.empty() && (!options.captureDir.empty() || !options.videoFile.empty());
    if (ofFrames && spanFrameCount(options) == 0) {
        char text[160];
        std::snprintf(text, sizeof text, "the span from %g to %g s holds no frame at %d fps", options.captureFrom,
                      lastShowTime(options), options.fps);
        return refuse(text), 2;
    }
    if (options.partCount > 0) {
        const long long limit = spanPartLimit(options);
        if (limit < options.partCount) {
            const char* const unit = isVideo(options) ? " segments of 5 s" : " frames";
            return refuse("the span holds " + std::to_string(limit) + unit + ": too few for " +
                          std::to_string(options.partCount) + " parts"), 2;
        }
    }
    CaptureState& capture = captureOf(run);
    capture.output = makeCaptureOutput(options);
    return capture.output != nullptr ? capture.output->prepare(options) : 0;
}

bool openCaptureTarget(ShowRun& run) {
    CaptureState& capture = captureOf(run);
    const FrameLayout& layout = run.layout;
    capture.options = run.options;
    const RunOptions& options = capture.options;
    if (capture.output == nullptr) capture.output = makeCaptureOutput(options);
    capture.source.layout = layout;
    capture.span.width = layout.frameWidth;
    capture.span.height = layout.frameHeight;
    CaptureSpan& span = capture.span;
    span.from = !options.framePng.empty() ? options.frameTime : options.captureFrom;
    span.to = !options.framePng.empty() ? options.frameTime : lastShowTime(options);
    // A benchmark measures the frames that cover (from, to]: each frame stands for the step before it.
    if (options.benchmark) span.from += 1.0 / options.fps;
    if (options.partCount > 0) {
        const long long first = firstFrameOf(span.from, options.fps), last = lastFrameOf(span.to, options.fps);
        const FrameSpan run = isVideo(options) ? videoPartFrames(first, last, options.fps, options.partIndex, options.partCount)
                                               : partFrames(first, last, options.partIndex, options.partCount);
        span.from = double(run.first) / options.fps;
        span.to = double(run.last) / options.fps;
    }

    if (!options.workerProgress.empty()) capture.workerProgress = std::fopen(options.workerProgress.c_str(), "wb");

    capture.source.framebuffer = display::createDrawingFramebuffer(layout.pictureWidth, layout.pictureHeight);
    if (capture.output != nullptr) {
        const long long spanFrames = lastFrameOf(span.to, options.fps) - firstFrameOf(span.from, options.fps) + 1;
        capture.progress.start(std::max(0LL, capture.output->begin(options, span, spanFrames)));
        capture.begun = true;
    }
    return capture.source.framebuffer != 0;
}

double leadInStart(double nextKeptTime) { return nextKeptTime - drawnLeadIn; }

double rehearsalEndTime(const ShowRun& run) {
    const CaptureState* const capture = run.capture.get();
    if (!run.options.captureMode() || capture == nullptr || capture->output == nullptr) {
        return -std::numeric_limits<double>::infinity();
    }
    return leadInStart(capture->output->nextKeptTime(capture->span));
}

ShowOutcome presentCapturedFrame(ShowRun& run) {
    CaptureState& capture = *run.capture;
    CaptureOutput& output = *capture.output;
    capture.frame = CapturedFrame{run.clock.showTime, run.clock.framesDrawn, run.inputs.auxValue};
    const double showTime = capture.frame.showTime;
    output.frameDrawn(showTime, rehearsalEndTime(run));
    if (showTime + timeTolerance >= output.nextKeptTime(capture.span)) {
        std::string error;
        if (!output.keep(capture.frame, capture.source, error)) {
            fail(capture, error);
            return showEnds(1);
        }
        capture.kept += 1;
        if (output.showsProgress()) capture.progress.frameDone(showTime);
        if (capture.workerProgress != nullptr) {
            std::fputc('.', capture.workerProgress);
            std::fflush(capture.workerProgress);
        }
        if (output.isDone(capture.frame, capture.span, capture.options.fps)) return showEnds(0);
    }
    // An interrupt ends the capture once the frame in hand is out.
    capture.interruptStatus = os::interruptStatus();
    return capture.interruptStatus != 0 ? showEnds(capture.interruptStatus) : showGoesOn;
}

int finishCapture(ShowRun& run) {
    if (run.capture == nullptr) return 0;
    CaptureState& capture = *run.capture;
    if (capture.closed || !capture.begun) return capture.failed ? 1 : 0;
    capture.closed = true;
    const bool interrupted = capture.interruptStatus != 0;
    const CaptureEnd end{interrupted, capture.failed, capture.kept, capture.frame.showTime};
    std::string error;
    if (!capture.output->finish(end, capture.progress, error)) fail(capture, error);
    if (capture.workerProgress != nullptr) std::fclose(capture.workerProgress);
    capture.workerProgress = nullptr;
    if (profile::enabled()) std::fputs(profile::tables().c_str(), stdout);
    if (interrupted) {
        std::fprintf(stderr, "zenthar: interrupted after %lld frames (show time %.3f s)\n",
                     capture.output->written(capture.kept), capture.frame.showTime);
    }
    return capture.failed ? 1 : 0;
}
