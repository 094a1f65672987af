#pragma once
// One scene of the show for a whole test program: set up once (it loads every asset), then
// driven frame by frame. Frames are drawn into the capture framebuffer of the window's
// context, at 800 x 600.

#include <GL/gl.h>

#include "capture/capture.h"
#include "gl_fixture.h"
#include "runtime/frame_layout.h"
#include "runtime/run_options.h"
#include "runtime/show_run.h"
#include "show/main_scene.h"
#include "toolkit/frame_inputs.h"
#include "toolkit/geometry.h"
#include "toolkit/offscreen_target.h"
#include "toolkit/render_context.h"
#include "toolkit/texture_loaders.h"
#include "support/shared_render_context.h"

namespace showscene {

constexpr int frameWidth = 800;
constexpr int frameHeight = 600;

struct ShowScene {
    MainScene* scene = nullptr;
    FrameInputs inputs;
    bool ready = false;
};

inline ShowScene& show() {
    static ShowScene made = [] {
        ShowScene s;
        gltest::makeWindowCurrent();
        // The run whose capture framebuffer the frames are drawn into; its scene is the one driven.
        ShowRun* const run = new ShowRun;
        run->layout = frameLayoutOf(frameWidth, frameHeight);
        if (!openCaptureTarget(*run)) return s;
        glViewport(0, 0, frameWidth, frameHeight);
        if (!createOffscreenTarget(offscreenTarget())) return s;
        renderContext().resolutionMode = 2;
        if (!loadFilmTexture(renderContext())) return s;
        s.scene = &run->scene;
        s.ready = s.scene->init(renderContext());
        return s;
    }();
    return made;
}

}  // namespace showscene
