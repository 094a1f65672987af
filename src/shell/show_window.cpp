#include "shell/show_window.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "capture/capture.h"
#include "platform/display/events.h"
#include "platform/display/message_box.h"
#include "platform/display/window.h"
#include "runtime/frame_driver.h"
#include "runtime/music_service.h"
#include "runtime/run_options.h"
#include "runtime/show_clock.h"
#include "runtime/timing_log.h"
#include "toolkit/render_context.h"
#include "toolkit/shader_effects.h"

const char* const showTitle = " = Quillon 3. Zenthar !   . ORB 2004 = ";

namespace {

constexpr int showBitsPerPixel = 32;

WindowState theWindowState;
bool videoStarted = false;

void creationError(const char* text) {
    display::showMessageBox("ERROR", text, display::MessageButtons::ok, display::MessageIcon::exclamation);
}

void shutdownError(const char* text) {
    display::showMessageBox("SHUTDOWN ERROR", text, display::MessageButtons::ok, display::MessageIcon::information);
}

// Every failure once the video subsystem runs tears down what exists before its message.
bool failAfterTeardown(const char* text) {
    closeShowWindow();
    creationError(text);
    return false;
}

// The one teardown, in the show's order: the music, the window, then whatever a capture still
// has to finish. A show whose start-up failed has drawn nothing a capture could finish.
int endShow(int exitStatus, bool showStarted) {
    closeMusic();
    closeShowWindow();
    if (!showStarted) return exitStatus;
    const int captureStatus = closeCapture();
    return exitStatus != 0 ? exitStatus : captureStatus;
}

}  // namespace

WindowState& windowState() { return theWindowState; }

WindowSize windowSizeFor(const RunOptions& options) {
    if (options.mode320) return WindowSize{320, 240};
    if (options.mode640) return WindowSize{640, 480};
    return WindowSize{800, 600};
}

int runShowProgram() {
    RunOptions& options = runOptions();
    const WindowSize size = windowSizeFor(options);
    if (!openShowWindow(showTitle, size.width, size.height, showBitsPerPixel, options.fullscreen)) return 0;
    // The start-up sequence follows the initial GL state directly.
    const ShowOutcome startUp = runStartUp();
    if (startUp.ended) return endShow(startUp.exitStatus, false);
    return endShow(runMessageLoop(), true);
}

bool openShowWindow(const char* title, int width, int height, int, bool fullscreenRequest) {
    RunOptions& options = runOptions();
    options.fullscreen = fullscreenRequest;

    if (!display::startVideo()) {
        creationError("Failed To Register The Window Class.");
        return false;
    }
    videoStarted = true;

    // The display change succeeds only when the display has a mode of exactly this size.
    if (options.fullscreen && !display::displayOffersMode(width, height)) {
        const display::MessageAnswer answer = display::showMessageBox(
            "ORB GL ;-)", "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?",
            display::MessageButtons::yesNo, display::MessageIcon::exclamation);
        if (answer != display::MessageAnswer::yes) {
            display::showMessageBox("ERROR", "Program Will Now Close.", display::MessageButtons::ok,
                                    display::MessageIcon::stop);
            return false;
        }
        options.fullscreen = false;
    }
    if (options.fullscreen) display::setCursorVisible(false);

    if (!display::createWindow(title, width, height, options.fullscreen)) {
        return failAfterTeardown("Window Creation Error.");
    }
    if (!display::createGlContext()) return failAfterTeardown("Can't Create A GL Rendering Context.");
    if (!display::activateGlContext()) return failAfterTeardown("Can't Activate The GL Rendering Context.");
    // A capture draws the window frame into a framebuffer of the window's context instead.
    if (options.captureMode() && !openCaptureTarget(width, height)) {
        return failAfterTeardown("Can't Create The Capture Framebuffer.");
    }

    if (!options.captureMode()) display::showWindow();
    resizeView(width, height);
    if (!initGlState()) return failAfterTeardown("Initialization Failed.");
    return true;
}

void closeShowWindow() {
    const RunOptions& options = runOptions();
    if (options.timingLog) writeTimingLog(timingLog());
    if (options.fullscreen) {
        display::restoreDisplayMode();
        display::setCursorVisible(true);
    }
    if (display::glContextExists() && !display::releaseGlContext()) shutdownError("Release Of DC And RC Failed.");
    if (display::windowExists() && !display::destroyWindow()) shutdownError("Could Not Release hWnd.");
    if (videoStarted) {
        display::stopVideo();
        videoStarted = false;
    }
}

void resizeView(int width, int height) {
    if (height == 0) height = 1;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, double(width) / double(height), double(0.1f), 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

bool initGlState() {
    setOptimalFragmentOptions(renderContext());
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    return true;
}

void handleWindowMessage(const display::WindowMessage& message) {
    using display::MessageKind;
    switch (message.kind) {
        case MessageKind::size:
            // A capture's frame size is fixed, whatever the window system does to the window.
            if (!runOptions().captureMode()) resizeView(message.width, message.height);
            break;
        case MessageKind::activate:
            theWindowState.windowActive = !message.minimised;
            break;
        case MessageKind::close:
            display::postQuitMessage(0);
            break;
        case MessageKind::keyDown:
        case MessageKind::keyUp:
            if (message.keyCode >= 0 && message.keyCode < 256) {
                theWindowState.keyState[message.keyCode] = message.kind == MessageKind::keyDown;
            }
            if (message.kind == MessageKind::keyDown && message.keyCode == display::keyEscape) {
                theWindowState.escapePressed = true;
            }
            break;
        case MessageKind::quit:
        case MessageKind::other:
            break;
    }
}

bool takeEscapeRequest() {
    const bool requested = theWindowState.keyState[display::keyEscape] || theWindowState.escapePressed;
    theWindowState.escapePressed = false;
    return requested;
}

int runMessageLoop() {
    const bool capturing = runOptions().captureMode();
    display::WindowMessage message;
    for (;;) {
        if (display::pollMessage(message)) {
            if (message.kind == display::MessageKind::quit) return message.exitCode;
            handleWindowMessage(message);
            continue;
        }
        const bool drawn = theWindowState.windowActive;
        if (drawn) {
            const ShowOutcome frame = runFrame(rehearsalEndTime());
            if (frame.ended) return frame.exitStatus;
        }
        if (takeEscapeRequest() && !finishing) {
            finishing = true;
            finishStart = showTime;
        }
        if (capturing) {
            if (drawn) {
                const ShowOutcome captured = presentCapturedFrame();
                if (captured.ended) return captured.exitStatus;
            }
        } else {
            display::swapBuffers();
        }
    }
}
