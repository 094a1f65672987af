/*
 * Turns key messages into commands and runs them between frames. A message only adds a command to
 * the fixed queue in run.viewer; the next idle turn empties that queue in the order of the
 * presses, so seeks, pauses and window changes do not happen inside the message handler. The
 * loop's ends live in the same ViewerState and are checked against the show clock after a frame.
 * The key list is a timed overlay.
 */
#include "shell/viewer_keys.h"

#include <algorithm>
#include <chrono>

#include <GL/gl.h>

#include "platform/display/events.h"
#include "platform/display/draw.h"
#include "platform/display/matrix_stack.h"
#include "platform/display/pipeline_state.h"
#include "platform/display/window.h"
#include "runtime/frame_driver.h"
#include "runtime/frame_layout.h"
#include "runtime/run_options.h"
#include "runtime/show_run.h"
#include "toolkit/render_context.h"
#include "toolkit/textures.h"

// drawKeyList shows a picture, not this string, so a changed key needs the string, the picture and
// noteViewerKey changed together.
const char* const keyListText =
    "Space  pause / play\n"
    "Left / Right  5 s back / on\n"
    "Page Down / Page Up  30 s back / on\n"
    "Home  the start\n"
    "1 2 3  the parts at 32.2 s, 74.1 s, 130 s\n"
    "L  loop mark: first, second, off\n"
    "F  fullscreen / window\n"
    "H, F1  this list\n"
    "Esc  end";

namespace {

constexpr double keyListSeconds = 4.0;
constexpr double shortSeek = 5.0;
constexpr double longSeek = 30.0;

using Clock = ViewerState::Clock;
using Command = ViewerState::Command;
using PendingCommand = ViewerState::PendingCommand;

bool keysOn(const ShowRun& run) { return run.options.keys && !run.options.captureMode(); }

void push(ViewerState& viewer, Command command, double seconds = 0.0) {
    // A full queue drops the new press and keeps the earlier ones, so pendingCount stays within
    // the array.
    if (viewer.pendingCount < int(std::size(viewer.pending))) viewer.pending[viewer.pendingCount++] = {command, seconds};
}

// Key seeks and loop jumps both go through here, so viewer.seeking is true for exactly as long as
// seekShow runs. The target is passed on unclamped: Left at 3 s asks for -2.
void seekTo(ShowRun& run, double target) {
    ViewerState& viewer = run.viewer;
    viewer.seeking = true;
    seekShow(run, target);
    viewer.seeking = false;
}

void carryOut(ShowRun& run, const PendingCommand& pending) {
    ViewerState& viewer = run.viewer;
    // Read afresh for each command: a second queued seekBy starts from wherever the first left the
    // clock.
    const double showTime = run.clock.showTime;
    switch (pending.command) {
        case Command::pause:
            pauseShow(run, !run.paused);
            break;
        case Command::seekBy: seekTo(run, showTime + pending.seconds); break;
        case Command::seekTo: seekTo(run, pending.seconds); break;
        case Command::mark:
            // L steps through three states: no mark, marked, looping. Pressed at 90 s and then,
            // after a seek back, at 70 s, it loops 70 to 90. It also ends a loop started by
            // --loop.
            if (viewer.loopOn) {
                viewer.loopOn = false;
                viewer.markSet = false;
            } else if (!viewer.markSet) {
                viewer.markSet = true;
                viewer.mark = showTime;
            } else if (showTime != viewer.mark) {
                // A second press at the marked time is ignored: with equal ends keepViewerLoop
                // would jump back after each frame.
                viewer.loopOn = true;
                viewer.markSet = false;
                viewer.loopFrom = std::min(viewer.mark, showTime);
                viewer.loopTo = std::max(viewer.mark, showTime);
            }
            break;
        case Command::fullscreen: {
            // Only a run that did not switch the display's mode: a window, or --size=desktop.
            const RunOptions& options = run.options;
            if (options.fullscreen && !options.desktopSize) break;
            // The window comes back at the run's own size; a desktop-sized frame in an 800 x 600 one.
            const FrameLayout& layout = run.layout;
            const bool toFullscreen = !display::isDesktopFullscreen();
            display::setDesktopFullscreen(toFullscreen, options.desktopSize ? 800 : layout.frameWidth,
                                          options.desktopSize ? 600 : layout.frameHeight);
            display::setCursorVisible(!toFullscreen);
            break;
        }
        case Command::keyList:
            // Counted on Clock, not on show time, so the list also goes away while the show is
            // paused. Pressed at 0 s and again at 3 s, it stays until 7 s.
            viewer.keyListUntil = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(keyListSeconds));
            break;
        case Command::none: break;
    }
}

}  // namespace

void noteViewerKey(ShowRun& run, const display::WindowMessage& message) {
    if (!keysOn(run) || message.kind != display::MessageKind::keyDown) return;
    ViewerState& viewer = run.viewer;
    switch (message.namedKey) {
        case display::keyLeft: push(viewer, Command::seekBy, -shortSeek); return;
        case display::keyRight: push(viewer, Command::seekBy, shortSeek); return;
        case display::keyPageUp: push(viewer, Command::seekBy, longSeek); return;
        case display::keyPageDown: push(viewer, Command::seekBy, -longSeek); return;
        case display::keyHome: push(viewer, Command::seekTo, 0.0); return;
        // Stands among the repeating keys, so holding F1 keeps renewing the list; H counts once
        // per press.
        case display::keyF1: push(viewer, Command::keyList); return;
        default: break;
    }
    // Held keys repeat the seeks above, but not these.
    if (message.repeated) return;
    switch (message.keyCode) {
        case ' ': push(viewer, Command::pause); break;
        case '1':
        case '2':
        case '3': push(viewer, Command::seekTo, partJumpTime(message.keyCode - '0', 0.0)); break;
        case 'l': push(viewer, Command::mark); break;
        case 'f': push(viewer, Command::fullscreen); break;
        case 'h': push(viewer, Command::keyList); break;
        default: break;
    }
}

void runViewerKeys(ShowRun& run) {
    if (!keysOn(run)) return;
    ViewerState& viewer = run.viewer;
    const RunOptions& options = run.options;
    // loopStarted keeps a --loop loop that L has ended from starting again on the next turn. This
    // comes before the queue, so an L waiting there ends the loop at once.
    if (!viewer.loopStarted && options.loopTo > options.loopFrom) {
        viewer.loopStarted = true;
        viewer.loopOn = true;
        viewer.loopFrom = options.loopFrom;
        viewer.loopTo = options.loopTo;
        seekTo(run, viewer.loopFrom);
    }
    // pendingCount is read again on each pass and cleared only afterwards, so a key noted while a
    // command runs is carried out in this same pass.
    for (int i = 0; i < viewer.pendingCount; ++i) carryOut(run, viewer.pending[i]);
    viewer.pendingCount = 0;
}

void keepViewerLoop(ShowRun& run) {
    const ViewerState& viewer = run.viewer;
    // Only the end is tested: with a loop of 70 to 90, a seek to 60 plays on into it, while one to
    // 130 is brought back to 70.
    if (keysOn(run) && viewer.loopOn && !run.paused && run.clock.showTime >= viewer.loopTo) seekTo(run, viewer.loopFrom);
}

void resumeForEscape(ShowRun& run) {
    if (run.paused) pauseShow(run, false);
}

bool keyListShown(const ViewerState& viewer) { return Clock::now() < viewer.keyListUntil; }

void drawKeyList(RenderContext& context) {
    int width = 0, height = 0;
    display::drawableSize(width, height);
    // 512 x 256 in the lower-left corner, smaller in a small window.
    const double scale = std::min(1.0, std::min(width / 600.0, height / 320.0));
    // In a 320 x 240 window the scale is 320 / 600, and the list comes out at about 273 x 137
    // pixels.
    const double x0 = 16, y0 = 16, x1 = x0 + 512 * scale, y1 = y0 + 256 * scale;
    // Pipeline state, viewport and both matrices are put back at the end, so the overlay does not
    // disturb what is drawn afterwards.
    const gfx::PipelineState before = gfx::currentState();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(0, 0, width, height);
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::pushMatrix();
    gfx::loadIdentity();
    gfx::ortho(0, width, 0, height, -1, 1);
    gfx::matrixMode(gfx::MatrixMode::modelView);
    gfx::pushMatrix();
    gfx::loadIdentity();
    // The picture darkened behind the list, then the list added.
    gfx::applyState({.blend = true, .blendSource = GL_ZERO, .blendDestination = GL_ONE_MINUS_SRC_ALPHA});
    // With a zero source factor only the alpha counts: 0.65 leaves 35 percent of the picture.
    gfx::setColour(0, 0, 0, 0.65f);
    gfx::begin(gfx::Primitive::quads);
    gfx::vertex(x0, y0, 0), gfx::vertex(x1, y0, 0), gfx::vertex(x1, y1, 0), gfx::vertex(x0, y1, 0);
    gfx::end();
    gfx::applyState({.blend = true, .blendSource = GL_ONE, .blendDestination = GL_ONE, .texturing = true});
    bindTexture(context, keyListTexture);
    gfx::setColour(1, 1, 1, 1);
    gfx::begin(gfx::Primitive::quads);
    gfx::setTexCoord(0, 0), gfx::vertex(x0, y0, 0);
    gfx::setTexCoord(1, 0), gfx::vertex(x1, y0, 0);
    gfx::setTexCoord(1, 1), gfx::vertex(x1, y1, 0);
    gfx::setTexCoord(0, 1), gfx::vertex(x0, y1, 0);
    gfx::end();
    gfx::popMatrix();
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::popMatrix();
    gfx::matrixMode(gfx::MatrixMode::modelView);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    gfx::applyState(before);
}
