#include "runtime/frame_driver.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/display/draw.h"
#include "platform/display/matrix_stack.h"
#include "platform/display/message_box.h"
#include "platform/display/pipeline_state.h"
#include "platform/display/window.h"
#include "platform/shading/shading.h"
#include "runtime/frame_clock.h"
#include "runtime/frame_layout.h"
#include "runtime/music_service.h"
#include "runtime/run_options.h"
#include "runtime/show_clock.h"
#include "runtime/show_run.h"
#include "runtime/snapshot_rehearsal.h"
#include "runtime/timing_log.h"
#include "runtime/title_overlay.h"
#include "show/main_scene.h"
#include "show/scene_snapshot.h"
#include "toolkit/frame_inputs.h"
#include "toolkit/frame_pipeline.h"
#include "toolkit/frame_profile.h"
#include "toolkit/geometry.h"
#include "toolkit/offscreen_target.h"
#include "toolkit/render_context.h"
#include "toolkit/texture_loaders.h"
#include "toolkit/textures.h"

namespace {

const char* const showCaption = "Quillon 3. Zenthar !  ";
const char* const noFragmentProgramsText =
    "Graphics card does not support fragment programs. \n \nCards supported are: \n"
    "-------------------------- \n NVidia Geforce FX+ \n Radeon 9500+ \n \nProgram will now exit.";
constexpr double timingLogDuration = 240.0;
constexpr double fpsWindowSeconds = 2.0;
constexpr float minLoggedStep = 1e-5f;
constexpr double fadeRate = 100.8;   // per second: the fade takes about 10 ms

// The render context's sizes, once per run: they follow the run's layout. The screen-copy
// quad is handed its picture from them (screenCopyPictureOf).
void storeResolutionMode(RenderContext& context, const ShowRun& run) {
    context.resolutionMode = resolutionModeFor(run.options);
    const FrameLayout& layout = run.layout;
    context.pixelScale = layout.scale;
    context.pictureTextureSize = layout.textureSize;
}

// The show's programs are GLSL 3.30 (or GLSL ES 3.00 on an OpenGL ES context): the driver
// offers fragment programs when its shading language is at least that version.
bool driverOffersFragmentPrograms() {
    const char* const version = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    if (version == nullptr) return false;
    const char* digits = version;
    while (*digits != '\0' && (*digits < '0' || *digits > '9')) ++digits;
    int major = 0, minor = 0;
    if (std::sscanf(digits, "%d.%d", &major, &minor) != 2) return false;
    const int needed = std::strstr(version, "ES") != nullptr ? 300 : 330;
    return major * 100 + minor >= needed;
}

// A capture leaves the cursor at the window centre, so that it cannot change the frames.
display::CursorPosition frameCursor(const ShowRun& run) {
    if (run.options.captureMode()) return display::CursorPosition{400, 300};
    const display::CursorPosition cursor = display::cursorPosition();
    if (run.options.frameWidth == 0) return cursor;
    // In a window of another size: where the cursor lies on the 800 x 600 picture.
    const FrameLayout& layout = run.layout;
    const int pictureTop = layout.frameHeight - layout.offsetY - layout.pictureHeight;
    return display::CursorPosition{int((cursor.x - layout.offsetX) / layout.scale),
                                   int((cursor.y - pictureTop) / layout.scale)};
}

// The jump of --start-part: the scene's clocks are brought to the part's time the way a
// capture reaches a late span, by rehearsal frames that only advance them, in steps of a
// 60 fps show.
void rehearseScene(ShowRun& run, double from, double to) {
    const long long steps = (long long)std::ceil((to - from) * rehearsalRate - 1e-9);
    RenderContext& context = run.context;
    for (long long i = 0; i < steps; ++i) run.scene.advance((to - from) / double(steps), context, run.inputs);
}

// A frame of the show at a frame of a 60 fps capture, drawn as the capture draws it.
// A frame that left a GL error drew something other than what it says.
void reportFrameErrors(double showTime) {
    char after[64];
    std::snprintf(after, sizeof after, "the frame at %.3f s", showTime);
    gfx::reportDriverErrors(after);
}

void drawCaptureFrame(ShowRun& run, long long frame) {
    RenderContext& context = run.context;
    ShowClock& clock = run.clock;
    clock.frameDelta = 1.0 / rehearsalRate;
    clock.showTime = double(frame) / rehearsalRate;
    run.inputs.pointerX = 0.0;
    run.inputs.pointerY = 0.0;
    gfx::loadIdentity();
    context.textureBase = 0;
    if (run.options.musicEnabled) copySpectrum(run.options, clock.showTime, run.inputs.spectrum, true);
    run.scene.render(clock.frameDelta, run.offscreen, context, run.inputs);
    if (run.options.brightenPass) drawBrightnessLift();
    reportFrameErrors(clock.showTime);
    pipeline::sendWindowFrame();
}

// A frame of the lead-in before the one a seek lands on, at a frame of a 60 fps capture: only
// what the frames after it read (the clocks, the fluid, the scene image and the glows that
// feed back), with none of the window frame that the capture composes from them and that no
// later frame reads.
void drawLeadInFrame(ShowRun& run, long long frame) {
    RenderContext& context = run.context;
    ShowClock& clock = run.clock;
    clock.frameDelta = 1.0 / rehearsalRate;
    clock.showTime = double(frame) / rehearsalRate;
    context.textureBase = 0;
    run.scene.renderPicture(clock.frameDelta, run.offscreen, context);
    // Each frame begins on the window's context.
    makeMainCurrent(context, run.offscreen);
}

// True once the fade is complete.
bool runFadeStep(const ShowRun& run) {
    const double factor = fadeFactor(run.clock.showTime, run.clock.finishStart);
    if (run.options.musicEnabled) setMusicVolume(run.options, fadeVolume(factor));
    drawFadeQuad(factor);
    return fadeIsComplete(factor);
}

}  // namespace

void drawFadeQuad(double factor) {
    // The frame darkened by the factor, over the whole window.
    constexpr gfx::PipelineState fadeState{.blend = true, .blendSource = GL_ZERO,
                                           .blendDestination = GL_ONE_MINUS_SRC_COLOR, .depthWrite = true};
    gfx::applyState(fadeState);
    gfx::pushMatrix();
    gfx::loadIdentity();
    gfx::lookAt(0, 3, 0, 0, 0, 0, 0, 0, 1);
    gfx::scale(1.0f, 1.0f, 0.7f);
    const float c = float(factor);
    gfx::setColour(c, c, c);
    drawBillboard(0.0, 50.0, 50.0);
    gfx::popMatrix();
}

void drawBrightnessLift() {
    // A little light added over the whole window.
    constexpr gfx::PipelineState liftState{.blend = true, .blendSource = GL_ONE, .blendDestination = GL_ONE,
                                           .depthWrite = true};
    gfx::applyState(liftState);
    gfx::pushMatrix();
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::loadIdentity();
    gfx::perspective(75.0, 1.0, 0.01, 10.0);
    gfx::matrixMode(gfx::MatrixMode::modelView);
    gfx::loadIdentity();
    gfx::lookAt(0, 1.2, 0, 0, 0, 0, 0, 0, 1);
    gfx::setColour(0.018f, 0.018f, 0.018f);
    drawBillboard(0.0, 3.0, 3.0);
    gfx::popMatrix();
}

// Puts the centre at 0, 0. Full screen counts on 640 x 480 and reaches 9 at the right and bottom
// edges; a window counts on 800 x 600 and reaches 5.
PointerPosition mapCursor(int x, int y, bool fullscreen) {
    if (fullscreen) return PointerPosition{(x - 320) * 0.028125, (y - 240) * 0.0375};
    return PointerPosition{(x - 400) * 0.0125, (y - 300) * 0.016666666666666666};
}

double fadeFactor(double time, double fadeStart) {
    // Stays 0 until the fade starts; 5 ms later it is 0.504, and from about 9.9 ms on it is held
    // at 1.
    return std::clamp((time - fadeStart) * fadeRate, 0.0, 1.0);
}

// The volume falls from 255 to 0 and is truncated: a factor of 0.5 gives 127.
int fadeVolume(double factor) { return int(255.0 - 255.0 * factor); }

double partJumpTime(int startPart, double time) {
    switch (startPart) {
        case 1: return 32.2;
        case 2: return 74.1;
        case 3: return 130.0;
        case 4: return 209.0;
        case 5: return 296.88;
        // A part without an entry, 0 included, leaves the time as it was.
        default: return time;
    }
}

// The lower bound avoids a division by zero: a step of 0 is logged as about 100000 frames per
// second.
double loggedFrameRate(double step) { return 1.0 / std::max(step, double(minLoggedStep)); }

void prefetchStartUpAssets() { MainScene::prefetchImages(); }

void requestFade(ShowClock& clock) {
    if (clock.finishing) return;
    clock.finishing = true;
    clock.finishStart = clock.showTime;
}

void jumpShowTo(ShowRun& run, double time) {
    ShowClock& clock = run.clock;
    const double jumpedFrom = clock.showTime;
    clock.showTime = time;
    run.fixedStep.rebase(clock.showTime);
    if (run.options.musicEnabled) seekMusic(run.options, (long long)std::trunc(clock.showTime * 44100.0));
    // The music plays on meanwhile; the next frame's measured step covers the rehearsal.
    if (!showHasEnded(clock.showTime)) rehearseScene(run, jumpedFrom, clock.showTime);
}

void setSteadyFrameStep(ShowRun& run, bool on) {
    if (on == run.steadyStep) return;
    run.steadyStep = on;
    if (on) {
        run.fixedStep.rebase(run.clock.showTime);
    } else {
        // The time spent on steady frames is not a step of the next one.
        run.lastStamp = run.timer.read();
    }
}

ShowOutcome runStartUp(ShowRun& run) {
    RenderContext& context = run.context;
    const RunOptions& options = run.options;

    storeResolutionMode(context, run);
    // Without the offscreen surface there is no show.
    if (!createOffscreenTarget(run.offscreen, context.pictureTextureSize)) {
        std::fprintf(stderr, "zenthar: cannot create the offscreen target (a framebuffer object in the window's GL context)\n");
        return showEnds(1);
    }

    if (!driverOffersFragmentPrograms()) {
        display::showMessageBox(showCaption, noFragmentProgramsText, display::MessageButtons::ok,
                                display::MessageIcon::information);
        return showEnds(0);
    }

    // A texture that cannot be loaded has been reported by its loader; the show cannot go on.
    context.textureBase = 0;
    if (!loadFilmTexture(context)) return showEnds(1);
    if (!run.scene.init(context)) return showEnds(1);
    // Every program is built during the set-up; one that failed has printed its log, and
    // would draw wrong pictures from the first frame on.
    if (shading::failedPrograms() > 0) {
        std::fprintf(stderr, "zenthar: %d shader program%s could not be built (see above): the show cannot be drawn\n",
                     shading::failedPrograms(), shading::failedPrograms() == 1 ? "" : "s");
        return showEnds(1);
    }
    // A mesh that cannot be read has been reported too. The real-time show runs on without it
    // (and ends with status 1); a capture would be a wrong record of the show.
    const bool meshesMissing = context.unreadableMeshes > 0;
    if (meshesMissing && options.captureMode()) {
        std::fprintf(stderr, "zenthar: a capture needs every mesh: nothing was captured\n");
        return showEnds(1);
    }

    const ShowOutcome music = startMusic(options);
    if (music.ended) return music;

    // The seek's snapshots are rehearsed from the scene as set up, before its first frame.
    if (options.keys && !options.captureMode()) {
        run.seekSnapshots.start(run.scene, double(showEndTime));
        run.seekSnapshotsMade = true;
    }

    run.timer.reset();
    run.lastStamp = run.timer.read();
    run.fixedStep = FixedStepClock{options.fps};

    if (options.profile) profile::enable();
    if (options.timingLog) openTimingLog(run.timingLog, options.timingLogPath.c_str(), timingLogDuration);
    run.clock.showTime = 0.0;
    return meshesMissing ? showGoesOnFailed : showGoesOn;
}

double seekShow(ShowRun& run, double target) {
    const long long lastFrame = (long long)std::floor(double(showEndTime) * rehearsalRate);
    const long long frame = std::clamp((long long)std::llround(target * rehearsalRate), 1LL, lastFrame);
    const long long firstDrawn = std::max(1LL, frame - seekLeadInFrames);
    // The music waits while the frames are drawn, so that it does not run on past where the
    // picture was (the end of a loop) and goes on from the new place with the picture.
    pauseMusic(run.options, true);
    // The fluid of the last frame drawn may still be stepping on its worker.
    run.scene.fluidWorker.finish();
    if (run.seekSnapshotsMade) {
        const int index = run.seekSnapshots.latestIndexAtOrBefore(firstDrawn - 1);
        restoreSnapshot(run.seekSnapshots.snapshot(index), run.scene);
        // Frames up to the first drawn one only advance, as a capture's rehearsal does.
        RenderContext& context = run.context;
        for (long long k = SnapshotRehearsal::frameOf(index) + 1; k < firstDrawn; ++k) {
            run.clock.showTime = double(k) / rehearsalRate;
            run.scene.advance(1.0 / rehearsalRate, context, run.inputs);
        }
    }
    blackOutFeedback(run.context);
    for (long long k = firstDrawn; k < frame; ++k) drawLeadInFrame(run, k);
    drawCaptureFrame(run, frame);
    updateTitleOverlay(run.clock, run.inputs, run.inputs.auxValue);
    if (run.options.musicEnabled) seekMusic(run.options, (long long)std::trunc(run.clock.showTime * musicSampleRate));
    if (!run.paused) pauseMusic(run.options, false);
    run.lastStamp = run.timer.read();
    return run.clock.showTime;
}

void pauseShow(ShowRun& run, bool paused) {
    run.paused = paused;
    pauseMusic(run.options, paused);
    // The time paused is no step of the show.
    if (!paused) run.lastStamp = run.timer.read();
}

ShowOutcome runFrame(ShowRun& run, double rehearsalEnd) {
    RenderContext& context = run.context;
    const RunOptions& options = run.options;
    const bool capturing = options.captureMode();
    ShowClock& clock = run.clock;
    FrameInputs& inputs = run.inputs;

    const display::CursorPosition cursor = frameCursor(run);

    if (capturing || run.steadyStep) {
        clock.frameDelta = run.fixedStep.step();
    } else {
        clock.frameDelta = run.timer.read() - run.lastStamp;
        run.lastStamp = run.timer.read();
        if (clock.frameDelta < 0.0) clock.frameDelta = 0.0;
    }

    clock.fpsSeconds += clock.frameDelta;
    clock.showTime = capturing || run.steadyStep ? run.fixedStep.advance() : clock.showTime + clock.frameDelta;

    if (options.timingLog) {
        recordTimingSample(run.timingLog, loggedFrameRate(clock.frameDelta), clock.showTime, 0);
    }

    clock.framesDrawn += 1;
    clock.fpsFrames += 1;
    if (clock.fpsSeconds > fpsWindowSeconds) {
        clock.fpsFrames = 0;
        clock.fpsSeconds = 0.0;
    }

    const PointerPosition pointer = mapCursor(cursor.x, cursor.y, options.fullscreen);
    inputs.pointerX = pointer.x;
    inputs.pointerY = pointer.y;

    gfx::loadIdentity();
    context.textureBase = 0;

    if (options.musicEnabled) copySpectrum(options, clock.showTime, inputs.spectrum, run.steadyStep);

    if (frameIsRehearsed(clock.showTime, rehearsalEnd)) {
        run.scene.advance(clock.frameDelta, context, inputs);
    } else {
        profile::beginFrame(clock.showTime);
        run.scene.render(clock.frameDelta, run.offscreen, context, inputs);
        reportFrameErrors(clock.showTime);
    }

    if (options.startPart >= 0 && clock.framesDrawn == 1) {
        jumpShowTo(run, partJumpTime(options.startPart, clock.showTime));
    }

    updateTitleOverlay(clock, inputs, inputs.auxValue);

    if (showHasEnded(clock.showTime)) return showEnds(0);
    if (clock.finishing && runFadeStep(run)) return showEnds(0);
    if (options.brightenPass) drawBrightnessLift();
    return showGoesOn;
}
