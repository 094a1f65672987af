#include "toolkit/frame_pipeline.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>

#include "platform/display/gl_entry_points.h"

namespace pipeline {
namespace {

// Each wait for the driver is cut into slices of this many nanoseconds, so that a wait that
// cannot end (a lost driver) is seen as one rather than as a hang at a single call.
constexpr GLuint64 waitSlice = 1000000000ull;
constexpr int waitSlices = 60;

struct State {
    bool on = false;
    PresentFunction present;
    bool begun = false;        // a window frame is being drawn and has not been sent
    GLsync fence = nullptr;    // of the frame in flight
    bool inFlight = false;
    bool done = false;         // the frame in flight is known finished
};
State state;

// The extension list one name at a time, as 3.x and ES 3 contexts give it; the single string
// of older contexts is gone from core profiles and ES.
bool hasExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* const extension = reinterpret_cast<const char*>(ext::glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (extension != nullptr && std::strcmp(extension, name) == 0) return true;
    }
    return false;
}

// Fences are in GL 3.2 and OpenGL ES 3.0; older desktop contexts may offer them as an extension.
bool offersSyncObjects() {
    const char* const version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version == nullptr) return false;
    int major = 0, minor = 0;
    if (std::sscanf(version, "OpenGL ES %d.%d", &major, &minor) == 2) return major >= 3;
    if (std::sscanf(version, "%d.%d", &major, &minor) == 2 && (major > 3 || (major == 3 && minor >= 2))) return true;
    return major >= 3 && hasExtension("GL_ARB_sync");
}

}  // namespace

bool start(const PresentFunction& present) {
    state = State{};
    state.present = present;
    state.on = present != nullptr && offersSyncObjects();
    return state.on;
}

void stop() {
    presentSentFrame();
    state = State{};
}

bool active() { return state.on; }

void beginWindowFrame() {
    if (!state.on) return;
    presentSentFrame();
    state.begun = true;
}

void sendWindowFrame() {
    if (!state.on || !state.begun) return;
    state.begun = false;
    state.fence = ext::glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The frame goes to the driver now, so that the fence can signal without a later flush.
    glFlush();
    if (state.fence == nullptr) {
        glFinish();
        state.present();
        return;
    }
    state.inFlight = true;
    state.done = false;
}

void awaitWindowFrame() {
    if (!state.inFlight || state.done) return;
    // No flush here: the window frame was flushed when it was sent, and flushing the current
    // context would cut its batch of work where it is not cut otherwise.
    for (int slice = 0; slice < waitSlices; ++slice) {
        const GLenum result = ext::glClientWaitSync(state.fence, 0, waitSlice);
        if (result != GL_TIMEOUT_EXPIRED) break;
        if (slice + 1 == waitSlices) std::fprintf(stderr, "zenthar: the driver has not finished a frame in a minute\n");
    }
    state.done = true;
}

bool presentSentFrame() {
    if (!state.inFlight) return false;
    awaitWindowFrame();
    ext::glDeleteSync(state.fence);
    state.fence = nullptr;
    state.inFlight = false;
    state.present();
    return true;
}

}  // namespace pipeline
