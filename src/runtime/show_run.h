#pragma once
// One run of the show: everything the window, the frame driver, the music and the capture keep
// from frame to frame, made once by main from the command line and handed down, instead of
// process-wide state.

#include <memory>

#include "runtime/frame_clock.h"
#include "runtime/frame_layout.h"
#include "runtime/run_options.h"
#include "runtime/show_clock.h"
#include "runtime/snapshot_rehearsal.h"
#include "runtime/timing_log.h"
#include "show/main_scene.h"
#include "runtime/viewer_state.h"
#include "runtime/window_state.h"
#include "toolkit/frame_inputs.h"
#include "toolkit/offscreen_target.h"
#include "toolkit/render_context.h"

struct CaptureState;

struct ShowRun {
    RunOptions options;
    FrameLayout layout;          // of the options: computed once by settleLayout
    ShowClock clock;
    FrameInputs inputs;          // the block handed to the scene every frame
    PrecisionTimer timer;        // the real-time clock
    FixedStepClock fixedStep;    // the capture clock
    double lastStamp = 0.0;      // the timer's reading at the last frame
    bool steadyStep = false;     // real-time frames step the clock by 1 / fps, as a capture's do
    TimingLog timingLog;
    // The engine object every drawing call is handed (programs, textures, meshes, camera)
    // and the offscreen target the frame's content is drawn into; made before the scene,
    // which draws with both, and gone after it.
    RenderContext context;
    OffscreenTarget offscreen;
    MainScene scene;             // the show has exactly one scene
    SnapshotRehearsal seekSnapshots;   // what the viewer's seeks start from, when its keys are on
    bool seekSnapshotsMade = false;
    bool paused = false;         // the viewer's pause: the clock and the music held
    ViewerState viewer;          // the viewer's keys, loop and key list
    WindowState window;          // the shell's window and the input it reads
    // The capture of a capture-mode run (capture.cpp), made by prepareCapture or
    // openCaptureTarget. Shared only so that the type's own deleter goes with it: this header
    // does not see it.
    std::shared_ptr<CaptureState> capture;

    // Once the options are final: the frame layout every part of the run reads.
    void settleLayout() { layout = frameLayoutFor(options); }
};
