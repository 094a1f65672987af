#include "shell/show_window.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "capture/capture.h"
#include "platform/audio/audio.h"
#include "platform/display/events.h"
#include "platform/display/gl_context.h"
#include "platform/display/gl_entry_points.h"
#include "platform/display/matrix_stack.h"
#include "platform/display/message_box.h"
#include "platform/display/pipeline_state.h"
#include "platform/display/window.h"
#include "platform/shading/shading.h"
#include "runtime/frame_driver.h"
#include "runtime/frame_layout.h"
#include "runtime/music_service.h"
#include "runtime/run_options.h"
#include "runtime/show_run.h"
#include "runtime/timing_log.h"
#include "shell/viewer_keys.h"
#include "toolkit/frame_pipeline.h"
#include "toolkit/render_context.h"
#include "toolkit/shader_effects.h"
#include "toolkit/texture_loaders.h"

const char* const showTitle = " = Quillon 3. Zenthar !   . ORB 2004 = ";

namespace {

constexpr int showBitsPerPixel = 32;

// A log path given on the command line must take the log; the show's own path (a folder of
// the machine it was made on) is written when its folder exists and silently skipped otherwise.
bool timingLogPathGiven(const RunOptions& options) {
    return options.timingLog && options.timingLogPath != RunOptions{}.timingLogPath;
}

void creationError(const char* text) {
    display::showMessageBox("ERROR", text, display::MessageButtons::ok, display::MessageIcon::exclamation);
}

void shutdownError(const char* text) {
    display::showMessageBox("SHUTDOWN ERROR", text, display::MessageButtons::ok, display::MessageIcon::information);
}

// Every failure once the video subsystem runs tears down what exists before its message.
bool failAfterTeardown(ShowRun& run, const char* text) {
    run.window.windowFailed = true;
    closeShowWindow(run);
    creationError(text);
    return false;
}

// The one teardown, in the show's order: the music, the window, then whatever a capture still
// has to finish. A show whose start-up failed has drawn nothing a capture could finish.
int endShow(ShowRun& run, int exitStatus, bool showStarted) {
    closeMusic(run.options);
    closeShowWindow(run);
    if (run.window.timingLogFailed && exitStatus == 0) exitStatus = 1;
    if (!showStarted) return exitStatus;
    const int captureStatus = finishCapture(run);
    return exitStatus != 0 ? exitStatus : captureStatus;
}

// The driver's limits on what the layout needs: its textures, framebuffers and viewports.
std::string sizeRefusal(const FrameLayout& layout) {
    GLint textureSide = 0, renderbufferSide = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSide);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferSide);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    const int largest = std::max({layout.textureSize, layout.pictureWidth, layout.pictureHeight});
    const int limit = std::min({textureSide, renderbufferSide, viewport[0], viewport[1]});
    if (largest <= limit) return {};
    return "--size " + std::to_string(layout.frameWidth) + "x" + std::to_string(layout.frameHeight) + " needs " +
           std::to_string(largest) + " pixels a side, and this driver draws at most " + std::to_string(limit);
}

// Shows the frame drawn in the window: with the window's target current.
// The frames a seek draws before the one it lands on are not shown.
void presentWindowFrame(ShowRun& run) {
    if (run.viewer.seeking) return;
    const WindowState& window = run.window;
    if (window.pictureFramebuffer != 0) {
        int width = 0, height = 0;
        display::drawableSize(width, height);
        const FrameLayout& layout = window.pictureLayout;
        display::showFramebufferInWindow(window.pictureFramebuffer, layout.pictureWidth, layout.pictureHeight,
                                         placePicture(layout, width, height));
        // The key list over the picture in the window, the picture's framebuffer bound again after.
        if (keyListShown(run.viewer)) {
            ext::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            drawKeyList(run.context);
            ext::glBindFramebuffer(GL_FRAMEBUFFER, window.pictureFramebuffer);
        }
    }
    display::swapBuffers();
}

// One turn of the message loop: the messages waiting, then a frame. True when the show has
// ended, with its exit status in status; the frame in flight, if any, is left to the caller.
bool runTurn(ShowRun& run, int& status) {
    const bool capturing = run.options.captureMode();
    display::WindowMessage message;
    while (display::pollMessage(message)) {
        if (message.kind == display::MessageKind::quit) {
            status = message.exitCode;
            return true;
        }
        handleWindowMessage(run.window, message);
        noteViewerKey(run, message);
    }
    if (!capturing) runViewerKeys(run);
    if (!capturing && run.paused) {
        if (!takeEscapeRequest(run.window)) {
            // The last picture stays; shown again for the key list or a changed window.
            if (!pipeline::presentSentFrame()) presentWindowFrame(run);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            return false;
        }
        resumeForEscape(run);
        run.window.escapePressed = true;
    }
    const bool drawn = run.window.windowActive;
    if (drawn) {
        const ShowOutcome frame = runFrame(run, rehearsalEndTime(run));
        if (frame.ended) {
            status = frame.exitStatus;
            return true;
        }
        if (!capturing) keepViewerLoop(run);
    }
    if (takeEscapeRequest(run.window)) requestFade(run.clock);
    if (capturing) {
        if (drawn) {
            const ShowOutcome captured = presentCapturedFrame(run);
            if (captured.ended) {
                status = captured.exitStatus;
                return true;
            }
        }
    } else if (drawn && pipeline::active()) {
        // Presented just before the next frame draws into the window (or when the loop ends).
        pipeline::sendWindowFrame();
    } else if (!pipeline::presentSentFrame()) {
        presentWindowFrame(run);
    }
    return false;
}

#ifdef __EMSCRIPTEN__
ShowRun* pageRun = nullptr;   // the page's one run, kept for the browser's calls
int pageStartUpStatus = 0;

// The page's test hook for frames at given show times, as --frame draws them: the scene is
// rehearsed to the lead-in before the time, the lead-in is drawn in steady 60 fps steps, and the
// frame at the time is held on the canvas (no more turns) until released.
constexpr double seekLeadIn = 2.0;
constexpr double seekTolerance = 1e-6;
double seekTarget = -1.0;   // negative: no seek in progress
bool seekHeld = false;

// In a page the browser runs the turns, one per animation frame: the show's end tears down
// as on the desktop and tells the page.
void runPageTurn() {
    if (seekHeld) return;
    int status = 0;
    const bool ended = runTurn(*pageRun, status);
    if (!ended && seekTarget >= 0.0 && pageRun->clock.showTime + seekTolerance >= seekTarget) {
        seekHeld = true;
        return;
    }
    if (!ended) return;
    emscripten_cancel_main_loop();
    pipeline::presentSentFrame();
    const int exitStatus = endShow(*pageRun, status != 0 ? status : pageStartUpStatus, true);
    EM_ASM({ if (Module.showEnded) Module.showEnded($0); }, exitStatus);
}
#endif

}  // namespace

#ifdef __EMSCRIPTEN__
extern "C" {

// The page's Play button, in its click: showRunsInPage once the show is running, else the exit
// status of a start that failed. A page's sound can start only within the click, so the device
// (and with it the page's audio context) is opened first; the start-up plays the track on it
// and reports a failure as on the desktop.
EMSCRIPTEN_KEEPALIVE int zentharPlay() {
    if (pageRun->options.musicEnabled) audio::openDevice();
    return runShowProgram(*pageRun);
}

// Frames the show has drawn, for the page's frame rate.
EMSCRIPTEN_KEEPALIVE int zentharFramesDrawn() { return pageRun->clock.framesDrawn; }

// The seek hook: from the next turn on, the show is brought to `seconds` and its frame there
// held (zentharHeldFrameDrawn then answers 1) until zentharRelease.
EMSCRIPTEN_KEEPALIVE void zentharSeek(double seconds) {
    if (!std::isfinite(seconds)) return;
    seekHeld = false;
    const double showTime = pageRun->clock.showTime;
    seekTarget = std::max(seconds, showTime);
    setSteadyFrameStep(*pageRun, true);
    jumpShowTo(*pageRun, std::max(showTime, seekTarget - seekLeadIn));
}

EMSCRIPTEN_KEEPALIVE int zentharHeldFrameDrawn() { return seekHeld ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE void zentharRelease() {
    seekHeld = false;
    seekTarget = -1.0;
    setSteadyFrameStep(*pageRun, false);
}

}  // extern "C"
#endif

WindowSize windowSizeFor(const RunOptions& options) {
    const FrameLayout layout = frameLayoutFor(options);
    return WindowSize{layout.frameWidth, layout.frameHeight};
}

#ifdef __EMSCRIPTEN__
void keepRunForPage(ShowRun& run) { pageRun = &run; }
#endif

int runShowProgram(ShowRun& run) {
    RunOptions& options = run.options;
    // A log that could not be written is refused before the show, not found missing after it.
    if (timingLogPathGiven(options) && !prepareOutputFile(options.timingLogPath, true)) return 1;
    const WindowSize size{run.layout.frameWidth, run.layout.frameHeight};
    if (!openShowWindow(run, showTitle, size.width, size.height, showBitsPerPixel, options.fullscreen)) {
        // Declining the windowed fallback ends the show as its audience chose (status 0).
        return run.window.sizeRefused ? 2 : run.window.windowFailed ? 1 : 0;
    }
    // The start-up sequence follows the initial GL state directly.
    const ShowOutcome startUp = runStartUp(run);
    if (startUp.ended) return endShow(run, startUp.exitStatus, false);
    // The key list is a viewer's aid: the show goes on without it (its loader has said why).
    if (options.keys && !options.captureMode() && !loadTexture(run.context, keyListPath, keyListTexture)) {
        std::fprintf(stderr, "zenthar: the key list is not shown\n");
    }
    // The real-time show presents each frame once the next one has drawn its content (a
    // benchmark is set up by the capture).
    if (!options.captureMode()) {
        pipeline::start([&run] { presentWindowFrame(run); });
    }
#ifdef __EMSCRIPTEN__
    // Nothing may wait on the page's thread: the browser calls the turns from here on.
    pageStartUpStatus = startUp.exitStatus;
    emscripten_set_main_loop(runPageTurn, 0, false);
    return showRunsInPage;
#endif
    const int loopStatus = runMessageLoop(run);
    return endShow(run, loopStatus != 0 ? loopStatus : startUp.exitStatus, true);
}

bool openShowWindow(ShowRun& run, const char* title, int width, int height, int, bool fullscreenRequest) {
    RunOptions& options = run.options;
    options.fullscreen = fullscreenRequest;
    display::WindowKind kind = options.fullscreen ? display::WindowKind::fullscreenMode : display::WindowKind::window;

    WindowState& window = run.window;
    if (!display::startVideo()) {
        window.windowFailed = true;
        creationError("Failed To Register The Window Class.");
        return false;
    }
    window.videoStarted = true;
    // The images are decoded on threads of their own while the window and its contexts are
    // made, but only once the video system is up: starting it may fork a helper (the session
    // bus's launcher), and a child forked while other threads hold the allocator's lock can
    // wait for it forever.
    prefetchStartUpAssets();

    // Fullscreen at the desktop's own resolution: the frame is the screen, the picture in it as
    // --size lays it out, and the display mode is left alone.
    if (options.desktopSize) {
        if (!display::desktopSize(width, height)) return failAfterTeardown(run, "Window Creation Error.");
        options.frameWidth = std::clamp(width, minFrameSide, maxFrameSide);
        options.frameHeight = std::clamp(height, minFrameSide, maxFrameSide);
        run.settleLayout();
        kind = display::WindowKind::fullscreenDesktop;
    }
    // The display change succeeds only when the display has a mode of exactly this size.
    if (kind == display::WindowKind::fullscreenMode && !display::displayOffersMode(width, height)) {
        std::fprintf(stderr, "zenthar: the display has no %d x %d mode; --size=desktop runs fullscreen at the "
                             "desktop's own resolution without changing it\n", width, height);
        const display::MessageAnswer answer = display::showMessageBox(
            "ORB GL ;-)", "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?",
            display::MessageButtons::yesNo, display::MessageIcon::exclamation);
        if (answer != display::MessageAnswer::yes) {
            display::showMessageBox("ERROR", "Program Will Now Close.", display::MessageButtons::ok,
                                    display::MessageIcon::stop);
            return false;
        }
        options.fullscreen = false;
        kind = display::WindowKind::window;
    }
    if (options.fullscreen) display::setCursorVisible(false);

    if (!display::createWindow(title, width, height, kind)) {
        return failAfterTeardown(run, "Window Creation Error.");
    }
    if (!display::createGlContext()) return failAfterTeardown(run, "Can't Create A GL Rendering Context.");
    if (!display::activateGlContext()) return failAfterTeardown(run, "Can't Activate The GL Rendering Context.");
    // Sizes are refused before anything is drawn.
    const FrameLayout& layout = run.layout;
    if (const std::string refusal = sizeRefusal(layout); !refusal.empty()) {
        closeShowWindow(run);
        std::fprintf(stderr, "zenthar: %s\n", refusal.c_str());
        window.sizeRefused = true;
        return false;
    }
    // A capture draws the window frame into a framebuffer of the window's context instead.
    if (options.captureMode() && !openCaptureTarget(run)) {
        return failAfterTeardown(run, "Can't Create The Capture Framebuffer.");
    }
    // So does a show that can pause, show the key list or leave and enter fullscreen: the last
    // picture stays there to be shown again, whatever is drawn over it or however large the window.
    if (!options.captureMode() && (!layout.pictureIsFrame() || options.keys)) {
        window.pictureFramebuffer = display::createDrawingFramebuffer(layout.pictureWidth, layout.pictureHeight);
        window.pictureLayout = layout;
        if (window.pictureFramebuffer == 0) return failAfterTeardown(run, "Can't Create The Picture Framebuffer.");
    }

    window.frameSizeFixed = options.captureMode() || window.pictureFramebuffer != 0;
    if (!options.captureMode()) display::showWindow();
    if (layout.pictureIsFrame()) resizeView(width, height);
    else resizeView(layout.pictureWidth, layout.pictureHeight);
    if (!initGlState(run.context)) return failAfterTeardown(run, "Initialization Failed.");
    return true;
}

void closeShowWindow(ShowRun& run) {
    const RunOptions& options = run.options;
    std::string problem;
    if (options.timingLog && !writeTimingLog(run.timingLog, problem) && timingLogPathGiven(options)) {
        std::fprintf(stderr, "zenthar: cannot write the timing log %s\n", problem.c_str());
        run.window.timingLogFailed = true;
    }
    if (options.fullscreen) {
        display::restoreDisplayMode();
        display::setCursorVisible(true);
    }
    if (display::glContextExists() && !display::releaseGlContext()) shutdownError("Release Of DC And RC Failed.");
    if (display::windowExists() && !display::destroyWindow()) shutdownError("Could Not Release hWnd.");
    if (run.window.videoStarted) {
        display::stopVideo();
        run.window.videoStarted = false;
    }
}

void resizeView(int width, int height) {
    if (height == 0) height = 1;
    glViewport(0, 0, width, height);
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::loadIdentity();
    gfx::perspective(45.0, double(width) / double(height), double(0.1f), 100.0);
    gfx::matrixMode(gfx::MatrixMode::modelView);
    gfx::loadIdentity();
}

bool initGlState(RenderContext& context) {
    setOptimalFragmentOptions(context);
    gfx::setFlatShading(false);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    // OpenGL ES takes the depth as a float only.
    if (shading::currentDialect() == shading::Dialect::es300) ext::glClearDepthf(1.0f);
    else glClearDepth(1.0);
    gfx::setDepthTest(true);
    glDepthFunc(GL_LEQUAL);
    return true;
}

void handleWindowMessage(WindowState& window, const display::WindowMessage& message) {
    using display::MessageKind;
    switch (message.kind) {
        case MessageKind::size:
            // A capture's frame size is fixed, whatever the window system does to the window, and
            // so is a picture drawn apart from the window.
            if (!window.frameSizeFixed) resizeView(message.width, message.height);
            break;
        case MessageKind::activate:
            window.windowActive = !message.minimised;
            break;
        case MessageKind::close:
            display::postQuitMessage(0);
            break;
        case MessageKind::keyDown:
        case MessageKind::keyUp:
            if (message.keyCode >= 0 && message.keyCode < 256) {
                window.keyState[message.keyCode] = message.kind == MessageKind::keyDown;
            }
            if (message.kind == MessageKind::keyDown && message.keyCode == display::keyEscape) {
                window.escapePressed = true;
            }
            break;
        case MessageKind::quit:
        case MessageKind::other:
            break;
    }
}

bool takeEscapeRequest(WindowState& window) {
    const bool requested = window.keyState[display::keyEscape] || window.escapePressed;
    window.escapePressed = false;
    return requested;
}

int runMessageLoop(ShowRun& run) {
    int status = 0;
    while (!runTurn(run, status)) {
    }
    // The last frame sent is presented (or timed) however the show ended.
    pipeline::presentSentFrame();
    return status;
}
