#include "runtime/frame_driver.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/display/message_box.h"
#include "platform/display/window.h"
#include "platform/shading/shading.h"
#include "runtime/frame_clock.h"
#include "runtime/frame_layout.h"
#include "runtime/music_service.h"
#include "runtime/run_options.h"
#include "runtime/show_clock.h"
#include "runtime/snapshot_rehearsal.h"
#include "runtime/timing_log.h"
#include "runtime/title_overlay.h"
#include "show/main_scene.h"
#include "toolkit/frame_inputs.h"
#include "toolkit/frame_pipeline.h"
#include "toolkit/frame_profile.h"
#include "toolkit/geometry.h"
#include "toolkit/offscreen_target.h"
#include "toolkit/render_context.h"
#include "toolkit/texture_loaders.h"
#include "toolkit/textures.h"
#include "platform/display/pipeline_state.h"

namespace {

const char* const showCaption = "Quillon 3. Zenthar !  ";
const char* const noFragmentProgramsText =
    "Graphics card does not support fragment programs. \n \nCards supported are: \n"
    "-------------------------- \n NVidia Geforce FX+ \n Radeon 9500+ \n \nProgram will now exit.";
constexpr double timingLogDuration = 240.0;
constexpr double fpsWindowSeconds = 2.0;
constexpr float minLoggedStep = 1e-5f;
constexpr double fadeRate = 100.8;   // per second: the fade takes about 10 ms

PrecisionTimer timer;
FixedStepClock fixedStep;
double lastStamp = 0.0;
bool steadyStep = false;   // frames step the clock by 1 / fps, as a capture's do

// The show has exactly one scene.
MainScene theScene;
// What a seek starts from: made at start-up when the viewer's keys are on.
SnapshotRehearsal seekSnapshots;
bool seekSnapshotsMade = false;
bool showPaused = false;

void storeResolutionMode(RenderContext& context) {
    context.resolutionMode = resolutionModeFor(runOptions());
    screenCopyResolutionMode = context.resolutionMode;
    const FrameLayout layout = frameLayoutFor(runOptions());
    context.pixelScale = layout.scale;
    context.pictureTextureSize = layout.textureSize;
    screenCopyPicture = {scaledPixels(context, 800), scaledPixels(context, 600), layout.textureSize};
}

bool driverOffersFragmentPrograms() {
    const char* const extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions != nullptr && std::strstr(extensions, "fragment_program") != nullptr;
}

// A capture leaves the cursor at the window centre, so that it cannot change the frames.
display::CursorPosition frameCursor() {
    if (runOptions().captureMode()) return display::CursorPosition{400, 300};
    const display::CursorPosition cursor = display::cursorPosition();
    if (runOptions().frameWidth == 0) return cursor;
    // In a window of another size: where the cursor lies on the 800 x 600 picture.
    const FrameLayout layout = frameLayoutFor(runOptions());
    const int pictureTop = layout.frameHeight - layout.offsetY - layout.pictureHeight;
    return display::CursorPosition{int((cursor.x - layout.offsetX) / layout.scale),
                                   int((cursor.y - pictureTop) / layout.scale)};
}

// The jump of --start-part: the scene's clocks are brought to the part's time the way a
// capture reaches a late span, by rehearsal frames that only advance them, in steps of a
// 60 fps show.
void rehearseScene(double from, double to) {
    constexpr double rehearsalRate = 60.0;
    const long long steps = (long long)std::ceil((to - from) * rehearsalRate - 1e-9);
    RenderContext& context = renderContext();
    for (long long i = 0; i < steps; ++i) theScene.advance((to - from) / double(steps), context, frameInputs);
}

// A frame of the show at a frame of a 60 fps capture, drawn as the capture draws it.
void drawCaptureFrame(long long frame) {
    RenderContext& context = renderContext();
    frameDelta = 1.0 / rehearsalRate;
    showTime = double(frame) / rehearsalRate;
    frameInputs.pointerX = 0.0;
    frameInputs.pointerY = 0.0;
    glLoadIdentity();
    storeResolutionMode(context);
    context.textureBase = 0;
    copyTrackSpectrum(showTime, frameInputs.spectrum);
    theScene.render(frameDelta, offscreenTarget(), context, frameInputs);
    if (runOptions().brightenPass) drawBrightnessLift();
    pipeline::sendWindowFrame();
}

// True once the fade is complete.
bool runFadeStep() {
    const double factor = fadeFactor(showTime, finishStart);
    if (runOptions().musicEnabled) setMusicVolume(fadeVolume(factor));
    drawFadeQuad(factor);
    return fadeIsComplete(factor);
}

}  // namespace

void drawFadeQuad(double factor) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(0, 3, 0, 0, 0, 0, 0, 0, 1);
    glScalef(1.0f, 1.0f, 0.7f);
    gfx::setBlend(true);
    gfx::setBlendFunction(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    gfx::setLighting(false);
    gfx::setTexturing(false);
    const float c = float(factor);
    glColor3f(c, c, c);
    drawBillboard(0.0, 50.0, 50.0);
    glPopMatrix();
    glPopAttrib();
    gfx::adoptDriverState();
}

void drawBrightnessLift() {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    resetFlatState();
    glPushMatrix();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(75.0, 1.0, 0.01, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 1.2, 0, 0, 0, 0, 0, 0, 1);
    gfx::setDepthTest(false);
    gfx::setLighting(false);
    gfx::setTexturing(false);
    gfx::setBlend(true);
    gfx::setBlendFunction(GL_ONE, GL_ONE);
    glColor3f(0.018f, 0.018f, 0.018f);
    drawBillboard(0.0, 3.0, 3.0);
    glPopMatrix();
    glPopAttrib();
    gfx::adoptDriverState();
}

PointerPosition mapCursor(int x, int y, bool fullscreen) {
    if (fullscreen) return PointerPosition{(x - 320) * 0.028125, (y - 240) * 0.0375};
    return PointerPosition{(x - 400) * 0.0125, (y - 300) * 0.016666666666666666};
}

double fadeFactor(double time, double fadeStart) {
    return std::clamp((time - fadeStart) * fadeRate, 0.0, 1.0);
}

int fadeVolume(double factor) { return int(255.0 - 255.0 * factor); }

double partJumpTime(int startPart, double time) {
    switch (startPart) {
        case 1: return 32.2;
        case 2: return 74.1;
        case 3: return 130.0;
        case 4: return 209.0;
        case 5: return 296.88;
        default: return time;
    }
}

double loggedFrameRate(double step) { return 1.0 / std::max(step, double(minLoggedStep)); }

void prefetchStartUpAssets() { MainScene::prefetchImages(); }

void jumpShowTo(double time) {
    const double jumpedFrom = showTime;
    showTime = time;
    fixedStep.rebase(showTime);
    if (runOptions().musicEnabled) seekMusic((long long)std::trunc(showTime * 44100.0));
    // The music plays on meanwhile; the next frame's measured step covers the rehearsal.
    if (!showHasEnded(showTime)) rehearseScene(jumpedFrom, showTime);
}

void setSteadyFrameStep(bool on) {
    if (on == steadyStep) return;
    steadyStep = on;
    if (on) {
        fixedStep.rebase(showTime);
    } else {
        // The time spent on steady frames is not a step of the next one.
        lastStamp = timer.read();
    }
}

ShowOutcome runStartUp() {
    RenderContext& context = renderContext();
    const RunOptions& options = runOptions();

    storeResolutionMode(context);
    // Without the offscreen surface there is no show.
    if (!createOffscreenTarget(offscreenTarget(), context.pictureTextureSize)) {
        std::fprintf(stderr, "zenthar: cannot create the offscreen target (a second GL context sharing the window's)\n");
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
    if (!theScene.init(context)) return showEnds(1);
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

    const ShowOutcome music = startMusic();
    if (music.ended) return music;

    // The seek's snapshots are rehearsed from the scene as set up, before its first frame.
    if (options.keys && !options.captureMode()) {
        seekSnapshots.start(theScene, double(showEndTime));
        seekSnapshotsMade = true;
    }

    timer.reset();
    lastStamp = timer.read();
    fixedStep = FixedStepClock{options.fps};

    if (options.profile) profile::enable();
    if (options.timingLog) openTimingLog(timingLog(), options.timingLogPath.c_str(), timingLogDuration);
    showTime = 0.0;
    return meshesMissing ? showGoesOnFailed : showGoesOn;
}

double seekShow(double target) {
    const long long lastFrame = (long long)std::floor(double(showEndTime) * rehearsalRate);
    const long long frame = std::clamp((long long)std::llround(target * rehearsalRate), 1LL, lastFrame);
    const long long firstDrawn = std::max(1LL, frame - seekLeadInFrames);
    // The music waits while the frames are drawn, so that it does not run on past where the
    // picture was (the end of a loop) and goes on from the new place with the picture.
    pauseMusic(true);
    // The fluid of the last frame drawn may still be stepping on its worker.
    theScene.fluidWorker.finish();
    if (seekSnapshotsMade) {
        const int index = seekSnapshots.latestIndexAtOrBefore(firstDrawn - 1);
        restoreSnapshot(seekSnapshots.snapshot(index), theScene);
        // Frames up to the first drawn one only advance, as a capture's rehearsal does.
        RenderContext& context = renderContext();
        for (long long k = SnapshotRehearsal::frameOf(index) + 1; k < firstDrawn; ++k) {
            showTime = double(k) / rehearsalRate;
            theScene.advance(1.0 / rehearsalRate, context, frameInputs);
        }
    }
    blackOutFeedback(renderContext());
    for (long long k = firstDrawn; k <= frame; ++k) drawCaptureFrame(k);
    updateTitleOverlay(frameInputs.auxValue);
    if (runOptions().musicEnabled) seekMusic((long long)std::trunc(showTime * musicSampleRate));
    if (!showPaused) pauseMusic(false);
    lastStamp = timer.read();
    return showTime;
}

void pauseShow(bool paused) {
    showPaused = paused;
    pauseMusic(paused);
    // The time paused is no step of the show.
    if (!paused) lastStamp = timer.read();
}

ShowOutcome runFrame(double rehearsalEnd) {
    RenderContext& context = renderContext();
    const RunOptions& options = runOptions();
    const bool capturing = options.captureMode();

    const display::CursorPosition cursor = frameCursor();

    if (capturing || steadyStep) {
        frameDelta = fixedStep.step();
    } else {
        frameDelta = timer.read() - lastStamp;
        lastStamp = timer.read();
        if (frameDelta < 0.0) frameDelta = 0.0;
    }

    fpsSeconds += frameDelta;
    showTime = capturing || steadyStep ? fixedStep.advance() : showTime + frameDelta;

    if (options.timingLog) recordTimingSample(timingLog(), loggedFrameRate(frameDelta), showTime, 0);

    framesDrawn += 1;
    fpsFrames += 1;
    if (fpsSeconds > fpsWindowSeconds) {
        fpsFrames = 0;
        fpsSeconds = 0.0;
    }

    const PointerPosition pointer = mapCursor(cursor.x, cursor.y, options.fullscreen);
    frameInputs.pointerX = pointer.x;
    frameInputs.pointerY = pointer.y;

    glLoadIdentity();
    storeResolutionMode(context);
    context.textureBase = 0;

    if (options.musicEnabled) copySpectrum(frameInputs.spectrum);

    if (showTime < rehearsalEnd) {
        theScene.advance(frameDelta, context, frameInputs);
    } else {
        profile::beginFrame(showTime);
        theScene.render(frameDelta, offscreenTarget(), context, frameInputs);
    }

    if (options.startPart >= 0 && framesDrawn == 1) jumpShowTo(partJumpTime(options.startPart, showTime));

    updateTitleOverlay(frameInputs.auxValue);

    if (showHasEnded(showTime)) return showEnds(0);
    if (finishing && runFadeStep()) return showEnds(0);
    if (options.brightenPass) drawBrightnessLift();
    return showGoesOn;
}
