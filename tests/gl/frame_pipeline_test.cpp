// Frame pipelining on the real driver: pipelined frames of the show are the frames drawn one at
// a time, each presented once, in order, while the next frame draws its content.

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstring>
#include <vector>

#include "gl_fixture.h"
#include "show/main_scene.h"
#include "support/show_scene.h"
#include "toolkit/frame_inputs.h"
#include "toolkit/frame_pipeline.h"
#include "toolkit/offscreen_target.h"
#include "toolkit/render_context.h"
#include "support/shared_render_context.h"

namespace {

using showscene::frameHeight;
using showscene::frameWidth;
using showscene::show;

class FramePipeline : public gltest::GlTest {
protected:
    void TearDown() override {
        gltest::makeWindowCurrent();
        pipeline::stop();
    }
};

// What the present function saw: the window's pixels when each frame was presented.
std::vector<std::vector<unsigned char>> presented;
int presentWidth = 0, presentHeight = 0;
void readPresentedFrame() { presented.push_back(gltest::readPixels(0, 0, presentWidth, presentHeight)); }

// A fresh scene brought to the same moment, so that two runs start from the same state.
MainScene& sceneAt(double showTime, FrameInputs& inputs) {
    MainScene& scene = *new MainScene;
    EXPECT_TRUE(scene.init(renderContext()));
    for (int k = 0; k < int(showTime * 10); ++k) scene.advance(0.1, renderContext(), inputs);
    return scene;
}

void drawFrame(MainScene& scene, FrameInputs& inputs, int frame) {
    // The composition smooths the spectrum in place: every frame starts from the same bands.
    for (int k = 0; k < spectrumBands; ++k) inputs.spectrum[k] = float(0.02 + 0.01 * ((k + frame) % 7));
    renderContext().textureBase = 0;
    scene.render(0.1, offscreenTarget(), renderContext(), inputs);
}

// Frames at 10 per second across the fluid shown in the content (uploaded before the content
// pass), the slices' reveal and the glows, drawn once one at a time and once pipelined.
TEST_F(FramePipeline, PipelinedFramesAreTheFramesDrawnOneAtATime) {
    ASSERT_TRUE(show().ready);
    gltest::makeWindowCurrent();
    glViewport(0, 0, frameWidth, frameHeight);
    constexpr double start = 58.0;
    constexpr int frames = 30;

    // The glow and scene-image textures carry over from whatever drew before; the same frames
    // drawn once first leave them as each run below starts from.
    {
        FrameInputs settling;
        MainScene& earlier = sceneAt(start, settling);
        for (int frame = 0; frame < frames; ++frame) drawFrame(earlier, settling, frame);
    }
    std::vector<std::vector<unsigned char>> oneAtATime;
    FrameInputs inputs;
    MainScene& first = sceneAt(start, inputs);
    for (int frame = 0; frame < frames; ++frame) {
        drawFrame(first, inputs, frame);
        oneAtATime.push_back(gltest::readPixels(0, 0, frameWidth, frameHeight));
    }

    presented.clear();
    presentWidth = frameWidth;
    presentHeight = frameHeight;
    ASSERT_TRUE(pipeline::start(readPresentedFrame));
    FrameInputs pipelinedInputs;
    MainScene& second = sceneAt(start, pipelinedInputs);
    while (glGetError() != GL_NO_ERROR) {}
    for (int frame = 0; frame < frames; ++frame) {
        drawFrame(second, pipelinedInputs, frame);
        // Presented while the next frame is drawn, not before.
        EXPECT_EQ(presented.size(), size_t(frame)) << "frame " << frame;
        pipeline::sendWindowFrame();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "frame " << frame;
    }
    EXPECT_TRUE(pipeline::presentSentFrame());
    ASSERT_EQ(presented.size(), size_t(frames));
    for (int frame = 0; frame < frames; ++frame)
        EXPECT_TRUE(presented[frame] == oneAtATime[frame]) << "frame " << frame << " differs";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
