#include "capture/capture.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "capture/benchmark_report.h"
#include "capture/capture_progress.h"
#include "capture/contact_sheet.h"
#include "capture/frame_writer.h"
#include "capture/pending_file.h"
#include "capture/png_file.h"
#include "capture/video_encoder.h"
#include "capture/video_parts.h"
#include "platform/audio/audio.h"
#include "platform/display/gl_context.h"
#include "platform/display/gl_entry_points.h"
#include "platform/display/window.h"
#include "platform/system/interrupts.h"
#include "platform/system/process.h"
#include "platform/system/raster_threads.h"
#include "runtime/frame_driver.h"
#include "runtime/frame_layout.h"
#include "runtime/music_service.h"
#include "runtime/run_options.h"
#include "runtime/show_clock.h"
#include "toolkit/frame_inputs.h"
#include "toolkit/frame_pipeline.h"
#include "toolkit/frame_profile.h"

namespace fs = std::filesystem;

namespace {

// Frames within this distance of a bound count as on it: k / fps is not always exact.
constexpr double timeTolerance = 1e-9;
// Frames this far before the first kept one are drawn in full, so that feedback effects settle.
constexpr double drawnLeadIn = 2.0;
// PNG encoders beside the show's thread and the rasteriser's.
constexpr int maxWriterThreads = 4;

enum class CaptureKind { none, frames, frame, video, benchmark, contactSheet };

struct CaptureState {
    CaptureKind kind = CaptureKind::none;
    GLuint framebuffer = 0;
    FrameLayout layout;                  // the picture drawn, and the frame written from it
    int width = 0;                       // of the frame written
    int height = 0;
    double spanFrom = 0.0;
    double spanTo = 0.0;                 // the last show time kept
    std::vector<unsigned char> frame;    // one frame, bottom row first, for the kinds without workers
    FrameWriter writer;
    VideoEncoder encoder;
    long long firstSample = 0;           // of the video's sound: the track sample of its first frame
    long long firstFrame = 0;            // of the video
    std::FILE* workerProgress = nullptr; // --jobs asks its workers for a byte per frame kept
    ContactSheet sheet;
    int sheetTiles = 0;
    int nextTile = 0;
    std::vector<FrameTiming> timings;
    std::chrono::steady_clock::time_point lastPresent;
    std::string renderer;
    bool presentedBefore = false;
    double inFlightTime = 0.0;           // the show time of the benchmark frame in flight
    CaptureProgress progress;
    long long kept = 0;                  // frames kept: drawn in the span and handed to the output
    int interruptStatus = 0;             // the exit status of an interrupted capture
    std::string createdFolder;           // the --capture folder, when this run made it
    bool failed = false;
    bool closed = false;
};

CaptureState capture;

CaptureKind kindOf(const RunOptions& options) {
    if (!options.framePng.empty()) return CaptureKind::frame;
    if (!options.captureDir.empty()) return CaptureKind::frames;
    if (!options.videoFile.empty()) return CaptureKind::video;
    if (options.benchmark) return CaptureKind::benchmark;
    if (!options.contactSheetFile.empty()) return CaptureKind::contactSheet;
    return CaptureKind::none;
}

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

double contactTime(int tile) { return capture.spanFrom + tile * runOptions().contactSheetEvery; }

double nextKeptTime() {
    if (capture.kind == CaptureKind::contactSheet) return contactTime(capture.nextTile);
    return capture.spanFrom;
}

bool fail(const std::string& text) {
    std::fprintf(stderr, "\nzenthar: %s\n", text.c_str());
    capture.failed = true;
    return false;
}

// The frame from the picture drawn: the part of the picture inside the frame lands at its
// place; the rest of the frame keeps the black its buffer was made with.
void readFrameInto(unsigned char* pixels) {
    display::makeCurrent(display::windowContext());
    ext::glBindFramebuffer(GL_FRAMEBUFFER, capture.framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const FrameLayout& layout = capture.layout;
    if (layout.pictureIsFrame()) {
        glReadPixels(0, 0, capture.width, capture.height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        return;
    }
    const int sourceX = std::max(0, -layout.offsetX), sourceY = std::max(0, -layout.offsetY);
    const int targetX = std::max(0, layout.offsetX), targetY = std::max(0, layout.offsetY);
    const int width = std::min(layout.pictureWidth - sourceX, layout.frameWidth - targetX);
    const int height = std::min(layout.pictureHeight - sourceY, layout.frameHeight - targetY);
    glPixelStorei(GL_PACK_ROW_LENGTH, layout.frameWidth);
    unsigned char* const corner = pixels + (size_t(targetY) * layout.frameWidth + targetX) * 3;
    glReadPixels(sourceX, sourceY, width, height, GL_RGB, GL_UNSIGNED_BYTE, corner);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

std::string numberedPath(const RunOptions& options) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", framesDrawn);
    return (fs::path(options.captureDir) / name).string();
}

bool withMusic(const RunOptions& options) { return options.musicEnabled && audio::decodedTrack().frameCount > 0; }

// The sound of the video starts at the track sample of its first frame's show time t,
// trunc(t x 44100), as the show reads it.
bool openVideo(const RunOptions& options) {
    capture.firstSample = (long long)std::trunc(showTime * musicSampleRate);
    capture.firstFrame = framesDrawn;
    std::string error;
    if (!capture.encoder.open(findFfmpeg(), capture.width, capture.height, options.fps, options.videoFile, error)) {
        return fail(error);
    }
    return true;
}

// Ends the video: a whole one gets the music of its frames, a part file (--part) only its
// pictures and the comment that says where they lie.
bool finishVideo(const RunOptions& options, std::string& error) {
    const long long frames = capture.encoder.framesWritten();
    if (options.partCount > 0) {
        const VideoPart part{capture.firstFrame, frames, options.fps, capture.width, capture.height, capture.firstSample};
        return capture.encoder.finish(nullptr, 0, partComment(part), error);
    }
    if (!withMusic(options)) return capture.encoder.finish(nullptr, 0, {}, error);
    const std::vector<short> music = trackSamples(capture.firstSample, frames, options.fps);
    return capture.encoder.finish(music.data(), (long long)music.size() / 2, {}, error);
}

// A kept frame took the time since the frame before it was done. The frame of show time
// frameTime is done now: the driver has finished it.
void recordTiming(double frameTime) {
    const auto now = std::chrono::steady_clock::now();
    if (capture.presentedBefore && frameTime + timeTolerance >= capture.spanFrom) {
        // Placed in the middle of the step it covers, so that windows hold whole seconds of show time.
        const double middle = frameTime - 0.5 / runOptions().fps;
        capture.timings.push_back(FrameTiming{middle, std::chrono::duration<double>(now - capture.lastPresent).count()});
    }
    capture.lastPresent = now;
    capture.presentedBefore = true;
}

// A pipelined benchmark frame is done when the driver has finished its window work, found out
// just before the next frame composes into the window (or at the end of the run).
void timeFrameInFlight() { recordTiming(capture.inFlightTime); }

// Keeps the frame just drawn; false when the capture cannot go on.
bool keepFrame(const RunOptions& options) {
    switch (capture.kind) {
        case CaptureKind::frames: {
            std::string problem;
            if (capture.kept == 0 && options.force && !removeEarlierFrames(options.captureDir, problem)) return fail(problem);
            if (capture.writer.failed()) return false;
            readFrameInto(capture.writer.acquire().data());
            capture.writer.submit(numberedPath(options));
            return true;
        }
        case CaptureKind::frame: {
            readFrameInto(capture.frame.data());
            std::string error;
            if (!writePngFile(options.framePng, capture.width, capture.height, capture.frame.data(), error, true)) {
                return fail("cannot write the frame: " + error);
            }
            return true;
        }
        case CaptureKind::video: {
            if (!capture.encoder.isOpen() && !openVideo(options)) return false;
            readFrameInto(capture.frame.data());
            std::string error;
            if (!capture.encoder.writeFrame(framesDrawn, capture.frame.data(), capture.frame.size(), error)) {
                return fail(error);
            }
            return true;
        }
        case CaptureKind::benchmark:
            return true;
        case CaptureKind::contactSheet:
            readFrameInto(capture.frame.data());
            capture.sheet.addTile(capture.nextTile, capture.frame.data(), showTime, frameInputs.auxValue);
            capture.nextTile += 1;
            return true;
        case CaptureKind::none:
            break;
    }
    return true;
}

bool spanIsDone() {
    const double next = showTime + 1.0 / runOptions().fps;
    if (capture.kind == CaptureKind::frame) return true;
    if (capture.kind == CaptureKind::contactSheet) return capture.nextTile >= capture.sheetTiles;
    return next > capture.spanTo + timeTolerance;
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

// A folder to write into: created when missing, refused when it holds files (without --force)
// or cannot be written.
bool prepareFolder(const std::string& folder, bool force) {
    std::error_code error;
    if (fs::exists(folder, error) && !fs::is_directory(folder, error)) return refuse(folder + " is not a folder");
    if (fs::is_directory(folder, error) && !fs::is_empty(folder, error) && !force) {
        return refuse(folder + " is not empty; use --force to write over its frames");
    }
    if (!fs::exists(folder, error)) capture.createdFolder = folder;
    fs::create_directories(folder, error);
    if (error) return refuse("cannot create " + folder + ": " + error.message());
    return probeFolder(folder);
}

}  // namespace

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

namespace {

int writerThreads() { return std::clamp(display::processorsAllowed() / 4, 1, maxWriterThreads); }

long long framesWritten() {
    switch (capture.kind) {
        case CaptureKind::frames: return capture.writer.written();
        case CaptureKind::video: return capture.encoder.framesWritten();
        default: return capture.kept;
    }
}

// The process ends under an unfinished capture (the display went away, or a library ended
// it): what is whole stays, every temporary file goes, and ffmpeg is stopped.
void cutOffCapture() {
    if (!capture.closed && capture.kind != CaptureKind::none) {
        std::string ignored;
        capture.writer.finish(ignored);
        const long long written = framesWritten();
        capture.encoder.abandon();
        if (capture.kept > 0) {
            std::fprintf(stderr, "\nzenthar: the capture was cut off after %lld frames (show time %.3f s)%s\n", written,
                         showTime, capture.kind == CaptureKind::video ? "; no video was written" : "");
        }
    }
    discardPendingFiles();
    // A folder made for frames that never came goes too.
    std::error_code error;
    if (!capture.createdFolder.empty() && fs::is_empty(capture.createdFolder, error)) fs::remove(capture.createdFolder, error);
}

}  // namespace

long long spanFrameCount(const RunOptions& options) {
    return std::max(0LL, lastFrameOf(lastShowTime(options), options.fps) - firstFrameOf(options.captureFrom, options.fps) + 1);
}

long long spanPartLimit(const RunOptions& options) {
    if (kindOf(options) != CaptureKind::video) return spanFrameCount(options);
    return segmentsTouched(firstFrameOf(options.captureFrom, options.fps), lastFrameOf(lastShowTime(options), options.fps),
                           options.fps);
}

int prepareCapture(const RunOptions& options) {
    // However the process ends from here on, no temporary file of a capture stays behind.
    std::atexit(cutOffCapture);
    const double end = double(showEndTime);
    if (!options.framePng.empty() && options.frameTime > end) {
        return refuse("--frame lies after the end of the show (202.8 s)"), 2;
    }
    if (options.captureFrom > end) return refuse("--from lies after the end of the show (202.8 s)"), 2;
    const CaptureKind kind = kindOf(options);
    if ((kind == CaptureKind::frames || kind == CaptureKind::video) && spanFrameCount(options) == 0) {
        char text[160];
        std::snprintf(text, sizeof text, "the span from %g to %g s holds no frame at %d fps", options.captureFrom,
                      lastShowTime(options), options.fps);
        return refuse(text), 2;
    }
    if (options.partCount > 0) {
        const long long limit = spanPartLimit(options);
        if (limit < options.partCount) {
            const char* const unit = kindOf(options) == CaptureKind::video ? " segments of 5 s" : " frames";
            return refuse("the span holds " + std::to_string(limit) + unit + ": too few for " +
                          std::to_string(options.partCount) + " parts"), 2;
        }
    }
    switch (kindOf(options)) {
        case CaptureKind::frames: return prepareFolder(options.captureDir, options.force) ? 0 : 1;
        case CaptureKind::frame: return prepareOutputFile(options.framePng, options.force) ? 0 : 1;
        case CaptureKind::contactSheet: return prepareOutputFile(options.contactSheetFile, options.force) ? 0 : 1;
        case CaptureKind::video:
            if (findFfmpeg().empty()) {
                const std::string hint = os::ffmpegInstallHint();
                return refuse("--video needs ffmpeg on PATH (" + hint + "); nothing was captured"), 1;
            }
            return prepareOutputFile(options.videoFile, options.force) ? 0 : 1;
        case CaptureKind::benchmark:
        case CaptureKind::none: break;
    }
    return 0;
}

bool openCaptureTarget(const FrameLayout& layout) {
    const RunOptions& options = runOptions();
    capture.kind = kindOf(options);
    capture.layout = layout;
    const int width = layout.frameWidth, height = layout.frameHeight;
    capture.width = width;
    capture.height = height;
    capture.spanFrom = !options.framePng.empty() ? options.frameTime : options.captureFrom;
    capture.spanTo = !options.framePng.empty() ? options.frameTime : lastShowTime(options);
    // A benchmark measures the frames that cover (from, to]: each frame stands for the step before it.
    if (capture.kind == CaptureKind::benchmark) capture.spanFrom += 1.0 / options.fps;
    if (options.partCount > 0 && capture.kind == CaptureKind::video) {
        const FrameSpan run = videoPartFrames(firstFrameOf(capture.spanFrom, options.fps),
                                              lastFrameOf(capture.spanTo, options.fps), options.fps, options.partIndex,
                                              options.partCount);
        capture.spanFrom = double(run.first) / options.fps;
        capture.spanTo = double(run.last) / options.fps;
    } else if (options.partCount > 0) {
        const FrameSpan run = partFrames(firstFrameOf(capture.spanFrom, options.fps), lastFrameOf(capture.spanTo, options.fps),
                                        options.partIndex, options.partCount);
        capture.spanFrom = double(run.first) / options.fps;
        capture.spanTo = double(run.last) / options.fps;
    }

    long long planned = lastFrameOf(capture.spanTo, options.fps) - firstFrameOf(capture.spanFrom, options.fps) + 1;
    switch (capture.kind) {
        case CaptureKind::frames: capture.writer.start(width, height, writerThreads()); break;
        case CaptureKind::frame: planned = 1; [[fallthrough]];
        case CaptureKind::video: capture.frame.assign(size_t(width) * height * 3, 0); break;
        case CaptureKind::benchmark: capture.timings.reserve(size_t(std::max(0LL, planned))); break;
        case CaptureKind::contactSheet:
            capture.sheetTiles = int(std::floor((capture.spanTo - capture.spanFrom) / options.contactSheetEvery + 1e-9)) + 1;
            planned = capture.sheetTiles;
            capture.sheet.start(capture.sheetTiles, width, height);
            capture.frame.assign(size_t(width) * height * 3, 0);
            break;
        case CaptureKind::none: break;
    }
    capture.progress.start(std::max(0LL, planned));
    const char* const renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    capture.renderer = renderer != nullptr ? renderer : "unknown";

    if (!options.workerProgress.empty()) capture.workerProgress = std::fopen(options.workerProgress.c_str(), "wb");

    capture.framebuffer = display::createDrawingFramebuffer(layout.pictureWidth, layout.pictureHeight);
    // A benchmark pipelines its frames as the real-time show does; --profile waits for the
    // driver at every scope, which leaves nothing to overlap.
    if (capture.kind == CaptureKind::benchmark && !options.profile) pipeline::start(timeFrameInFlight);
    return capture.framebuffer != 0;
}

double rehearsalEndTime() {
    if (!runOptions().captureMode()) return -std::numeric_limits<double>::infinity();
    return nextKeptTime() - drawnLeadIn;
}

ShowOutcome presentCapturedFrame() {
    const RunOptions& options = runOptions();
    // Nothing is read back in a benchmark: a frame is done when the driver is. Pipelined, the
    // frame goes on rasterising while the next one draws its content, and is timed once done.
    if (capture.kind == CaptureKind::benchmark) {
        if (pipeline::active()) {
            if (showTime >= rehearsalEndTime()) capture.inFlightTime = showTime;
            pipeline::sendWindowFrame();
        } else {
            glFinish();
            recordTiming(showTime);
        }
    }
    if (showTime + timeTolerance >= nextKeptTime()) {
        if (!keepFrame(options)) return showEnds(1);
        capture.kept += 1;
        if (capture.kind != CaptureKind::frame) capture.progress.frameDone(showTime);
        if (capture.workerProgress != nullptr) {
            std::fputc('.', capture.workerProgress);
            std::fflush(capture.workerProgress);
        }
        if (spanIsDone()) return showEnds(0);
    }
    // An interrupt ends the capture once the frame in hand is out.
    capture.interruptStatus = os::interruptStatus();
    return capture.interruptStatus != 0 ? showEnds(capture.interruptStatus) : showGoesOn;
}

int closeCapture() {
    if (capture.closed || capture.kind == CaptureKind::none) return capture.failed ? 1 : 0;
    capture.closed = true;
    const RunOptions& options = runOptions();
    const bool interrupted = capture.interruptStatus != 0;
    std::string error;
    switch (capture.kind) {
        case CaptureKind::frames:
            if (!capture.writer.finish(error)) fail("cannot write the frames: " + error);
            capture.progress.finish(capture.writer.written(), "written to " + options.captureDir);
            break;
        case CaptureKind::frame:
            if (capture.kept > 0) {
                std::fprintf(stderr, "zenthar: frame at %.3f s written to %s\n", showTime, options.framePng.c_str());
            } else if (!capture.failed && !interrupted) {
                fail("the show ended before " + std::to_string(options.frameTime) + " s: no frame written");
            }
            break;
        case CaptureKind::video:
            if (capture.encoder.isOpen()) {
                const long long frames = capture.encoder.framesWritten();
                if (!finishVideo(options, error)) fail(error);
                else capture.progress.finish(frames, "encoded into " + options.videoFile);
            } else if (!capture.failed && !interrupted) {
                fail("the show ended before the span began: no video written");
            }
            capture.encoder.abandon();
            break;
        case CaptureKind::benchmark: {
            capture.progress.finish(capture.kept, "drawn");
            std::fputs(benchmarkText(summariseFrames(capture.timings), capture.renderer, display::processorsAllowed())
                           .c_str(),
                       stdout);
            break;
        }
        case CaptureKind::contactSheet:
            if (capture.kept == 0 && interrupted) break;
            if (!capture.sheet.write(options.contactSheetFile, error)) fail("cannot write the contact sheet: " + error);
            else capture.progress.finish(capture.kept, "in the contact sheet " + options.contactSheetFile);
            break;
        case CaptureKind::none:
            break;
    }
    if (capture.workerProgress != nullptr) std::fclose(capture.workerProgress);
    capture.workerProgress = nullptr;
    if (profile::enabled()) std::fputs(profile::tables().c_str(), stdout);
    if (interrupted) {
        std::fprintf(stderr, "zenthar: interrupted after %lld frames (show time %.3f s)\n", framesWritten(), showTime);
    }
    return capture.failed ? 1 : 0;
}
