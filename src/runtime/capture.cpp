/*
 * Writes frames of the show as PNG files, either a single one or a span of show time.
 * prepareCapture() checks the times and the place to write to, and openCaptureTarget() sets up the
 * framebuffer and the buffers that reading needs. After that presentCapturedFrame() handles the
 * frame just drawn: it skips it before the span, or reads, flips and writes it, and ends the show
 * after the last one. closeCapture() turns the result into an exit status. The steps share one
 * capture state.
 */
#include "runtime/capture.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "platform/display/gl_context.h"
#include "platform/display/window.h"
#include "runtime/frame_driver.h"
#include "runtime/png_file.h"
#include "runtime/run_options.h"
#include "runtime/show_clock.h"
#include "toolkit/gl_entry_points.h"

namespace fs = std::filesystem;

namespace {

// Frames within this distance of a bound count as on it: k / fps is not always exact.
constexpr double timeTolerance = 1e-9;
// Frames this far before the first kept one are drawn in full, so that feedback effects settle.
constexpr double drawnLeadIn = 2.0;

// Both buffers hold width * height * 3 bytes, sized by openCaptureTarget(); readFrame() relies on
// that.
struct CaptureState {
    GLuint framebuffer = 0;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;   // bottom row first, as GL reads them
    std::vector<unsigned char> rows;     // top row first, as PNG stores them
    long long framesWritten = 0;
    bool failed = false;
    bool closed = false;
};

CaptureState capture;

// A single frame takes precedence over a span.
double spanStart(const RunOptions& options) {
    return !options.framePng.empty() ? options.frameTime : options.captureFrom;
}

// Looks one frame ahead. At 60 fps with an end of 1.0, the frame at 59/60 goes on because the next
// lies on the bound, and the frame at 1.0 is the last. A negative end sets no bound here.
bool endsAfterThisFrame(const RunOptions& options) {
    if (!options.framePng.empty()) return true;
    if (options.captureTo < 0.0) return false;
    return showTime + 1.0 / options.fps > options.captureTo + timeTolerance;
}

void readFrame() {
    // Framebuffer objects are not shared between GL contexts, so the right context must be current
    // before the bind.
    display::makeCurrent(display::windowContext());
    ext::glBindFramebuffer(GL_FRAMEBUFFER, capture.framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // The default alignment of 4 would pad rows: at a width of 802 a row is 2406 bytes but would
    // take 2408, and the read would run past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, capture.width, capture.height, GL_RGB, GL_UNSIGNED_BYTE, capture.pixels.data());
    const size_t stride = size_t(capture.width) * 3;
    for (int y = 0; y < capture.height; ++y) {
        // With a height of 600, PNG row 0 comes from GL row 599.
        const unsigned char* source = capture.pixels.data() + size_t(capture.height - 1 - y) * stride;
        std::copy(source, source + stride, capture.rows.data() + size_t(y) * stride);
    }
}

std::string framePath(const RunOptions& options) {
    if (!options.framePng.empty()) return options.framePng;
    char name[32];
    // Numbered by the show's frame count, not by position in the span: at 60 fps, a span from 10 s
    // without a part jump starts with frame_000600.png.
    std::snprintf(name, sizeof name, "frame_%06d.png", framesDrawn);
    return (fs::path(options.captureDir) / name).string();
}

void writeFrame(const RunOptions& options) {
    std::string error;
    if (!writePngFile(framePath(options), capture.width, capture.height, capture.rows.data(), error)) {
        std::fprintf(stderr, "zenthar: cannot write the frame: %s\n", error.c_str());
        capture.failed = true;
        endShow(1);
    }
    ++capture.framesWritten;
}

// Returns false so that a check can report and fail in one statement.
bool refuse(const std::string& text) {
    std::fprintf(stderr, "zenthar: %s\n", text.c_str());
    return false;
}

// A folder to write into: created when missing, refused when it holds files (without --force)
// or cannot be written.
bool prepareFolder(const std::string& folder, bool force) {
    // The overloads that take an error code report failures through it instead of throwing.
    std::error_code error;
    if (fs::exists(folder, error) && !fs::is_directory(folder, error)) return refuse(folder + " is not a folder");
    if (fs::is_directory(folder, error) && !fs::is_empty(folder, error) && !force) {
        return refuse(folder + " is not empty; use --force to write over its frames");
    }
    fs::create_directories(folder, error);
    if (error) return refuse("cannot create " + folder + ": " + error.message());
    const fs::path probe = fs::path(folder) / ".zenthar-write-test";
    // Creating a real file is the test, since permissions alone do not tell whether a write will
    // succeed.
    FILE* const file = std::fopen(probe.c_str(), "wb");
    if (file == nullptr) return refuse("cannot write into " + folder);
    std::fclose(file);
    fs::remove(probe, error);
    return true;
}

// An output file: refused when it exists (without --force) or its folder cannot be written.
bool prepareFile(const std::string& path, bool force) {
    std::error_code error;
    if (fs::exists(path, error) && !force) return refuse(path + " exists; use --force to overwrite it");
    // An existing path gets this far only with --force, which cannot replace a folder by a file.
    if (fs::is_directory(path, error)) return refuse(path + " is a folder");
    const fs::path folder = fs::path(path).parent_path();
    if (!fs::is_directory(folder, error)) return refuse("no folder " + folder.string() + " to write " + path + " into");
    const fs::path probe = folder / ".zenthar-write-test";
    FILE* const file = std::fopen(probe.c_str(), "wb");
    if (file == nullptr) return refuse("cannot write into " + folder.string());
    std::fclose(file);
    fs::remove(probe, error);
    return true;
}

}  // namespace

// Returns 0 when the capture can go ahead, 1 when the output place is refused and 2 when a time
// lies past the end. The comma operator drops the false of refuse() and returns the 2.
int prepareCapture(const RunOptions& options) {
    const double end = double(showEndTime);
    if (!options.framePng.empty() && options.frameTime > end) {
        return refuse("--frame lies after the end of the show (202.8 s)"), 2;
    }
    if (options.captureFrom > end) return refuse("--from lies after the end of the show (202.8 s)"), 2;
    bool ready = true;
    if (!options.captureDir.empty()) ready = prepareFolder(options.captureDir, options.force);
    if (!options.framePng.empty()) ready = prepareFile(options.framePng, options.force);
    return ready ? 0 : 1;
}

// Needs a current GL context with its entry points loaded. Leaves the new framebuffer bound, so
// drawing that follows goes into it, and returns false when the driver cannot use this combination
// of attachments.
bool openCaptureTarget(int width, int height) {
    capture.width = width;
    capture.height = height;
    // The cast comes first so that the product is computed in size_t and not in int.
    capture.pixels.assign(size_t(width) * height * 3, 0);
    capture.rows.assign(size_t(width) * height * 3, 0);
    GLuint renderbuffers[2] = {0, 0};
    ext::glGenFramebuffers(1, &capture.framebuffer);
    ext::glGenRenderbuffers(2, renderbuffers);
    ext::glBindFramebuffer(GL_FRAMEBUFFER, capture.framebuffer);
    ext::glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    ext::glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    ext::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    ext::glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    // A framebuffer object has only the buffers attached to it; without this one, depth and
    // stencil tests would have no effect.
    ext::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    ext::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
    ext::glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return ext::glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// A span from 10 s gives 8 s; one from 1 s gives -1 s, so its frames are drawn from the start.
// Without a capture, no show time lies below minus infinity and nothing is rehearsed.
double rehearsalEndTime() {
    const RunOptions& options = runOptions();
    if (!options.captureMode()) return -std::numeric_limits<double>::infinity();
    return spanStart(options) - drawnLeadIn;
}

void presentCapturedFrame() {
    const RunOptions& options = runOptions();
    // Lead-in frames are drawn but not kept. The tolerance saves a first frame whose time came out
    // a rounding error below the start.
    if (showTime + timeTolerance < spanStart(options)) return;
    readFrame();
    writeFrame(options);
    if (endsAfterThisFrame(options)) endShow(0);
}

int closeCapture() {
    // A repeated call returns the same status without printing the count again.
    if (capture.closed || !runOptions().captureMode()) return capture.failed ? 1 : 0;
    capture.closed = true;
    std::fprintf(stderr, "zenthar: %lld frames written\n", capture.framesWritten);
    return capture.failed ? 1 : 0;
}
