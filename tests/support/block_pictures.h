#pragma once
// Drawing one content block alone, in process on the real driver with the real assets: the
// scene made once per test program, moved to a scene time as the frame moves it, and one
// camera pass of the show's two-pass render over a grey picture, read back.

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "show/main_scene.h"
#include "toolkit/offscreen_target.h"
#include "toolkit/render_context.h"
#include "toolkit/render_passes.h"
#include "support/scratch_folder.h"
#include "support/shared_render_context.h"

namespace blockpictures {

constexpr int pictureSide = 800;   // the picture is square
constexpr int grey = 128;

inline RenderContext& context() { return renderContext(); }

inline MainScene* sharedScene() {
    static MainScene* made = [] {
        gltest::makeWindowCurrent();
        if (!createOffscreenTarget(offscreenTarget())) return static_cast<MainScene*>(nullptr);
        context().resolutionMode = 2;
        auto* scene = new MainScene;
        if (!scene->init(context())) return static_cast<MainScene*>(nullptr);
        return scene;
    }();
    return made;
}

// Every test starts with the scene made.
class BlockPictureTest : public gltest::GlTest {
protected:
    void SetUp() override {
        gltest::GlTest::SetUp();
        ASSERT_NE(sharedScene(), nullptr);
    }
    void TearDown() override { gltest::makeWindowCurrent(); }
};

// Puts the scene and the render context where a frame at scene time s has them: the clocks
// (phase advances a quarter as fast as scene time), then the frame's projection, camera and
// light.
inline void moveSceneTo(MainScene& scene, double s) {
    scene.sceneTime = s;
    scene.phase = 0.25 * (s + 4) - 1;
    scene.frameStep = 1.0 / 30;
    setFrameViews(context(), scene);
}

inline void clearToGrey() {
    glClearColor(grey / 255.0f, grey / 255.0f, grey / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Runs the show's content pass with the programs of programSlot and reads the picture back.
inline std::vector<unsigned char> renderPass(int programSlot, const std::function<void(RenderContext&)>& content) {
    renderTwoPass(context(), offscreenTarget(), contentPass(context(), passDrawer(content), programSlot));
    return gltest::readPixels(0, 0, pictureSide, pictureSide);
}

// The camera pass over a grey picture. The content may clear to grey itself (again) once it
// has drawn what the block under test depends on.
inline std::vector<unsigned char> renderOverGrey(int programSlot,
                                                 const std::function<void(RenderContext&)>& content) {
    return renderPass(programSlot, [&](RenderContext& c) {
        clearToGrey();
        content(c);
    });
}

// Seen from (0, 0, 6) towards the origin, where the sphere shells fill the view.
inline void lookFromFront() {
    context().cameraEye = makeVec3(0, 0, 6);
    context().cameraCentre = makeVec3(0, 0, 0);
    context().cameraUp = makeVec3(0, 1, 0);
}

// Pixels that differ from the grey by more than 2 in a channel.
inline long changedPixels(const std::vector<unsigned char>& rgba) {
    long changed = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        changed += std::abs(rgba[i] - grey) > 2 || std::abs(rgba[i + 1] - grey) > 2 || std::abs(rgba[i + 2] - grey) > 2;
    return changed;
}

struct BlockCase {
    const char* name;
    std::function<void(RenderContext&, MainScene&)> draw;
    std::vector<double> inside;    // scene times at which the block changes the picture
    std::vector<double> outside;   // scene times at which it leaves the picture as it is
    bool facingOrigin = false;     // seen from (0, 0, 6) instead of the cue's camera
};

// Draws the block alone at each of its scene times, with the programs of programSlot: more
// than leastChanged pixels change inside its window and none outside. The picture at
// inside[keptInside] is kept as a PNG named after the block.
inline void expectChangesOnlyInsideWindow(const BlockCase& block, int programSlot, long leastChanged,
                                          size_t keptInside, const std::string& pngPrefix) {
    MainScene& scene = *sharedScene();
    const auto changeAt = [&](double s) {
        moveSceneTo(scene, s);
        if (block.facingOrigin) lookFromFront();
        return changedPixels(renderOverGrey(programSlot, [&](RenderContext& c) { block.draw(c, scene); }));
    };
    for (size_t k = 0; k < block.inside.size(); ++k) {
        const double s = block.inside[k];
        const long changed = changeAt(s);
        std::printf("%s at S = %g: %ld pixels\n", block.name, s, changed);
        EXPECT_GT(changed, leastChanged) << block.name << " at S = " << s;
        if (k == keptInside)
            gltest::writePng(testsupport::scratchPath(pngPrefix + block.name + ".png").string(), pictureSide, pictureSide);
    }
    for (const double s : block.outside) EXPECT_EQ(changeAt(s), 0) << block.name << " at S = " << s;
}

}  // namespace blockpictures
