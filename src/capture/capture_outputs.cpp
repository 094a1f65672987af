#include "capture/capture_outputs.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "capture/benchmark_report.h"
#include "capture/capture.h"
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
#include "platform/display/render_target.h"
#include "platform/display/window.h"
#include "platform/shading/shading.h"
#include "platform/system/process.h"
#include "platform/system/raster_threads.h"
#include "runtime/frame_driver.h"
#include "runtime/music_service.h"
#include "runtime/run_options.h"
#include "toolkit/frame_pipeline.h"

namespace fs = std::filesystem;

namespace {

// Frames within this distance of a bound count as on it: k / fps is not always exact.
constexpr double timeTolerance = 1e-9;
// PNG encoders beside the show's thread and the rasteriser's.
constexpr int maxWriterThreads = 4;

int refusal(const std::string& text, int status) {
    std::fprintf(stderr, "zenthar: %s\n", text.c_str());
    return status;
}

// The folder takes a new file: a temporary name is created there and removed again.
bool probeFolder(const fs::path& folder) {
    PendingFile probe;
    std::string error;
    if (probe.create((folder / "frame_000000.png").string(), error)) return true;
    refusal(error, 1);
    return false;
}

int writerThreads() { return std::clamp(display::processorsAllowed() / 4, 1, maxWriterThreads); }

// --capture: numbered PNG frames, encoded on worker threads while the next frames draw.
class FramesOutput final : public CaptureOutput {
public:
    // A folder to write into: created when missing, refused when it holds files (without
    // --force) or cannot be written.
    int prepare(const RunOptions& options) override {
        folder_ = options.captureDir;
        std::error_code error;
        if (fs::exists(folder_, error) && !fs::is_directory(folder_, error)) return refusal(folder_ + " is not a folder", 1);
        if (fs::is_directory(folder_, error) && !fs::is_empty(folder_, error) && !options.force) {
            return refusal(folder_ + " is not empty; use --force to write over its frames", 1);
        }
        if (!fs::exists(folder_, error)) createdFolder_ = folder_;
        fs::create_directories(folder_, error);
        if (error) return refusal("cannot create " + folder_ + ": " + error.message(), 1);
        return probeFolder(folder_) ? 0 : 1;
    }
    long long begin(const RunOptions& options, const CaptureSpan& span, long long spanFrames) override {
        force_ = options.force;
        folder_ = options.captureDir;
        writer_.start(span.width, span.height, writerThreads());
        return spanFrames;
    }
    bool keep(const CapturedFrame& frame, const FrameSource& source, std::string& error) override {
        if (kept_ == 0 && force_ && !removeEarlierFrames(folder_, error)) return false;
        // A failed write is said once, when the frames are finished.
        if (writer_.failed()) return false;
        source.read(writer_.acquire().data());
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06lld.png", frame.number);
        writer_.submit((fs::path(folder_) / name).string());
        kept_ += 1;
        return true;
    }
    bool finish(const CaptureEnd&, CaptureProgress& progress, std::string& error) override {
        std::string problem;
        const bool finished = writer_.finish(problem);
        progress.finish(writer_.written(), "written to " + folder_);
        if (!finished) error = "cannot write the frames: " + problem;
        return finished;
    }
    long long written(long long) const override { return writer_.written(); }
    std::string cutOff() override {
        std::string ignored;
        writer_.finish(ignored);
        return {};
    }
    ~FramesOutput() override {
        // A folder made for frames that never came goes too.
        std::error_code error;
        if (!createdFolder_.empty() && fs::is_empty(createdFolder_, error)) fs::remove(createdFolder_, error);
    }

private:
    std::string folder_;
    std::string createdFolder_;   // when this run made the folder
    bool force_ = false;
    long long kept_ = 0;
    mutable FrameWriter writer_;
};

// --frame with --out: the first frame at or after a show time, as one PNG.
class FrameOutput final : public CaptureOutput {
public:
    int prepare(const RunOptions& options) override { return prepareOutputFile(options.framePng, options.force) ? 0 : 1; }
    long long begin(const RunOptions& options, const CaptureSpan& span, long long) override {
        path_ = options.framePng;
        frameTime_ = options.frameTime;
        width_ = span.width;
        height_ = span.height;
        frame_.assign(size_t(span.width) * span.height * 3, 0);
        return 1;
    }
    bool keep(const CapturedFrame&, const FrameSource& source, std::string& error) override {
        source.read(frame_.data());
        std::string problem;
        if (writePngFile(path_, width_, height_, frame_.data(), problem, true)) return true;
        error = "cannot write the frame: " + problem;
        return false;
    }
    bool isDone(const CapturedFrame&, const CaptureSpan&, int) const override { return true; }
    bool finish(const CaptureEnd& end, CaptureProgress&, std::string& error) override {
        if (end.kept > 0) {
            std::fprintf(stderr, "zenthar: frame at %.3f s written to %s\n", end.showTime, path_.c_str());
        } else if (!end.failed && !end.interrupted) {
            error = "the show ended before " + std::to_string(frameTime_) + " s: no frame written";
            return false;
        }
        return true;
    }
    bool showsProgress() const override { return false; }

private:
    std::string path_;
    double frameTime_ = 0.0;
    int width_ = 0;
    int height_ = 0;
    std::vector<unsigned char> frame_;
};

// --video: the frames piped to ffmpeg in segments, joined with the music of exactly those frames
// (or, with --part, into a part file without sound).
class VideoOutput final : public CaptureOutput {
public:
    int prepare(const RunOptions& options) override {
        if (findFfmpeg().empty()) {
            return refusal("--video needs ffmpeg on PATH (" + std::string(os::ffmpegInstallHint()) +
                               "); nothing was captured",
                           1);
        }
        return prepareOutputFile(options.videoFile, options.force) ? 0 : 1;
    }
    long long begin(const RunOptions& options, const CaptureSpan& span, long long spanFrames) override {
        options_ = options;
        width_ = span.width;
        height_ = span.height;
        frame_.assign(size_t(span.width) * span.height * 3, 0);
        return spanFrames;
    }
    bool keep(const CapturedFrame& frame, const FrameSource& source, std::string& error) override {
        if (!encoder_.isOpen()) {
            // The sound of the video starts at the track sample of its first frame's show time
            // t, trunc(t x 44100), as the show reads it.
            firstSample_ = (long long)std::trunc(frame.showTime * musicSampleRate);
            firstFrame_ = frame.number;
            if (!encoder_.open(findFfmpeg(), width_, height_, options_.fps, options_.videoFile, error)) return false;
        }
        source.read(frame_.data());
        return encoder_.writeFrame(frame.number, frame_.data(), frame_.size(), error);
    }
    bool finish(const CaptureEnd& end, CaptureProgress& progress, std::string& error) override {
        if (!encoder_.isOpen()) {
            if (end.failed || end.interrupted) return true;
            error = "the show ended before the span began: no video written";
            return false;
        }
        const long long frames = encoder_.framesWritten();
        const bool finished = finishVideo(error);
        encoder_.abandon();
        if (finished) progress.finish(frames, "encoded into " + options_.videoFile);
        return finished;
    }
    long long written(long long) const override { return encoder_.framesWritten(); }
    std::string cutOff() override {
        encoder_.abandon();
        return "; no video was written";
    }

private:
    // Ends the video: a whole one gets the music of its frames, a part file (--part) only its
    // pictures and the comment that says where they lie.
    bool finishVideo(std::string& error) {
        const long long frames = encoder_.framesWritten();
        if (options_.partCount > 0) {
            const VideoPart part{firstFrame_, frames, options_.fps, width_, height_, firstSample_};
            return encoder_.finish(nullptr, 0, partComment(part), error);
        }
        const bool withMusic = options_.musicEnabled && audio::decodedTrack().frameCount > 0;
        if (!withMusic) return encoder_.finish(nullptr, 0, {}, error);
        const std::vector<short> music = trackSamples(firstSample_, frames, options_.fps);
        return encoder_.finish(music.data(), (long long)music.size() / 2, {}, error);
    }

    RunOptions options_;
    int width_ = 0;
    int height_ = 0;
    std::vector<unsigned char> frame_;
    VideoEncoder encoder_;
    long long firstSample_ = 0;
    long long firstFrame_ = 0;
};

// --contact-sheet: a frame every --every seconds, as small labelled tiles on one page.
class ContactSheetOutput final : public CaptureOutput {
public:
    int prepare(const RunOptions& options) override {
        return prepareOutputFile(options.contactSheetFile, options.force) ? 0 : 1;
    }
    long long begin(const RunOptions& options, const CaptureSpan& span, long long) override {
        path_ = options.contactSheetFile;
        every_ = options.contactSheetEvery;
        tiles_ = int(std::floor((span.to - span.from) / every_ + 1e-9)) + 1;
        sheet_.start(tiles_, span.width, span.height);
        frame_.assign(size_t(span.width) * span.height * 3, 0);
        return tiles_;
    }
    double nextKeptTime(const CaptureSpan& span) const override { return span.from + nextTile_ * every_; }
    bool keep(const CapturedFrame& frame, const FrameSource& source, std::string&) override {
        source.read(frame_.data());
        sheet_.addTile(nextTile_, frame_.data(), frame.showTime, frame.auxValue);
        nextTile_ += 1;
        return true;
    }
    bool isDone(const CapturedFrame&, const CaptureSpan&, int) const override { return nextTile_ >= tiles_; }
    bool finish(const CaptureEnd& end, CaptureProgress& progress, std::string& error) override {
        if (end.kept == 0 && end.interrupted) return true;
        std::string problem;
        if (!sheet_.write(path_, problem)) {
            error = "cannot write the contact sheet: " + problem;
            return false;
        }
        progress.finish(end.kept, "in the contact sheet " + path_);
        return true;
    }

private:
    std::string path_;
    double every_ = 5.0;
    int tiles_ = 0;
    int nextTile_ = 0;
    ContactSheet sheet_;
    std::vector<unsigned char> frame_;
};

// --benchmark: nothing is read back; each frame is timed once the driver is done with it.
class BenchmarkOutput final : public CaptureOutput {
public:
    int prepare(const RunOptions&) override { return 0; }
    long long begin(const RunOptions& options, const CaptureSpan& span, long long spanFrames) override {
        fps_ = options.fps;
        from_ = span.from;
        timings_.reserve(size_t(std::max(0LL, spanFrames)));
        const char* const renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        renderer_ = renderer != nullptr ? renderer : "unknown";
        // Pipelined as the real-time show is; --profile waits for the driver at every scope,
        // which leaves nothing to overlap.
        if (!options.profile) {
            pipelineStarted_ = true;
            pipeline::start([this] { recordTiming(inFlightTime_); });
        }
        return spanFrames;
    }
    // Pipelined, the frame goes on rasterising while the next one draws its content, and is
    // timed once done.
    void frameDrawn(double showTime, double rehearsalEnd) override {
        if (pipeline::active()) {
            if (!frameIsRehearsed(showTime, rehearsalEnd)) inFlightTime_ = showTime;
            pipeline::sendWindowFrame();
        } else {
            glFinish();
            recordTiming(showTime);
        }
    }
    bool keep(const CapturedFrame&, const FrameSource&, std::string&) override { return true; }
    bool finish(const CaptureEnd& end, CaptureProgress& progress, std::string&) override {
        progress.finish(end.kept, "drawn");
        std::fputs(benchmarkText(summariseFrames(timings_), renderer_, display::processorsAllowed()).c_str(), stdout);
        return true;
    }
    // The pipeline is left off, without this output's timing: starting it with no present
    // function touches no GL, which is gone by now.
    ~BenchmarkOutput() override {
        if (pipelineStarted_) pipeline::start(nullptr);
    }

private:
    // A kept frame took the time since the frame before it was done. The frame of show time
    // frameTime is done now: the driver has finished it.
    void recordTiming(double frameTime) {
        const auto now = std::chrono::steady_clock::now();
        if (presentedBefore_ && frameTime + timeTolerance >= from_) {
            // Placed in the middle of the step it covers, so that windows hold whole seconds of show time.
            const double middle = frameTime - 0.5 / fps_;
            timings_.push_back(FrameTiming{middle, std::chrono::duration<double>(now - lastPresent_).count()});
        }
        lastPresent_ = now;
        presentedBefore_ = true;
    }
    // A pipelined frame is done when the driver has finished its window work, found out just
    // before the next frame composes into the window (or at the end of the run): the pipeline
    // then calls recordTiming with the frame's time.
    bool pipelineStarted_ = false;
    int fps_ = 60;
    double from_ = 0.0;
    std::vector<FrameTiming> timings_;
    std::chrono::steady_clock::time_point lastPresent_;
    bool presentedBefore_ = false;
    double inFlightTime_ = 0.0;   // the show time of the frame in flight
    std::string renderer_;
};

// OpenGL ES reads colour back only as RGBA bytes: there the rows come through this band, a few
// at a time, and lose their alpha on the way. Made once; a frame allocates nothing.
constexpr size_t rgbaBandBytes = size_t(1) << 20;
unsigned char rgbaBand[rgbaBandBytes];

// The width x height pixels at (x, y) of the framebuffer bound for reading, as RGB bytes into
// rows of rowPixels pixels, bottom row first.
void readRgbRows(int x, int y, int width, int height, unsigned char* rows, int rowPixels) {
    if (width <= 0 || height <= 0) return;
    const size_t rowBytes = size_t(rowPixels) * 3;
    if (shading::currentDialect() != shading::Dialect::es300) {
        if (rowPixels != width) glPixelStorei(GL_PACK_ROW_LENGTH, rowPixels);
        glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows);
        if (rowPixels != width) glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        return;
    }
    const int bandRows = int(std::min<size_t>(rgbaBandBytes / (size_t(width) * 4), size_t(height)));
    if (bandRows == 0) {
        std::fprintf(stderr, "zenthar: a frame %d pixels wide is too wide to read back\n", width);
        return;
    }
    for (int row = 0; row < height; row += bandRows) {
        const int count = std::min(bandRows, height - row);
        glReadPixels(x, y + row, width, count, GL_RGBA, GL_UNSIGNED_BYTE, rgbaBand);
        for (int r = 0; r < count; ++r) {
            const unsigned char* from = rgbaBand + size_t(r) * width * 4;
            unsigned char* to = rows + size_t(row + r) * rowBytes;
            for (int p = 0; p < width; ++p, from += 4, to += 3) {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
            }
        }
    }
}

}  // namespace

// The frame from the picture drawn: the part of the picture inside the frame lands at its
// place; the rest of the frame keeps the black its buffer was made with.
void FrameSource::read(unsigned char* pixels) const {
    display::makeTargetCurrent(display::windowTarget());
    ext::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (layout.pictureIsFrame()) {
        readRgbRows(0, 0, layout.frameWidth, layout.frameHeight, pixels, layout.frameWidth);
        return;
    }
    const int sourceX = std::max(0, -layout.offsetX), sourceY = std::max(0, -layout.offsetY);
    const int targetX = std::max(0, layout.offsetX), targetY = std::max(0, layout.offsetY);
    const int width = std::min(layout.pictureWidth - sourceX, layout.frameWidth - targetX);
    const int height = std::min(layout.pictureHeight - sourceY, layout.frameHeight - targetY);
    unsigned char* const corner = pixels + (size_t(targetY) * layout.frameWidth + targetX) * 3;
    readRgbRows(sourceX, sourceY, width, height, corner, layout.frameWidth);
}

bool CaptureOutput::isDone(const CapturedFrame& frame, const CaptureSpan& span, int fps) const {
    return frame.showTime + 1.0 / fps > span.to + timeTolerance;
}

std::unique_ptr<CaptureOutput> makeCaptureOutput(const RunOptions& options) {
    if (!options.framePng.empty()) return std::make_unique<FrameOutput>();
    if (!options.captureDir.empty()) return std::make_unique<FramesOutput>();
    if (!options.videoFile.empty()) return std::make_unique<VideoOutput>();
    if (options.benchmark) return std::make_unique<BenchmarkOutput>();
    if (!options.contactSheetFile.empty()) return std::make_unique<ContactSheetOutput>();
    return nullptr;
}
