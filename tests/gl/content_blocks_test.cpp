// The content blocks one at a time, in process on the real driver with the real assets: each is
// drawn alone through the show's two-pass render at scene times inside and outside its window,
// over a grey picture, and must change the picture inside its window and leave it untouched
// outside. Then the GL state the blocks hand over to the next one, and the sun camera.

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/display/matrix_stack.h"
#include "show/content_blocks.h"
#include "show/main_scene.h"
#include "show/scene_slots.h"
#include "support/block_pictures.h"
#include "toolkit/offscreen_target.h"
#include "toolkit/random.h"
#include "toolkit/render_context.h"
#include "support/shared_render_context.h"

namespace {

using namespace blockpictures;

// The content blocks draw with the programs the content pass binds.
std::vector<unsigned char> renderContent(const std::function<void(RenderContext&)>& content) {
    return renderOverGrey(slots::contentPassProgram, content);
}

using Block = void (*)(RenderContext&, const MainScene&);

// Blocks 12 to 16 run in the state drawContent sets up for them.
void inLightBlocks(RenderContext& c, const MainScene& scene, Block block) {
    beginLightBlocks(c);
    block(c, scene);
}

// Blocks 19 and 20 run in the state drawContent sets up for them.
void inImageBlocks(RenderContext& c, const MainScene& scene, Block block) {
    beginImageBlocks(c);
    gfx::pushMatrix();
    block(c, scene);
    gfx::popMatrix();
}

std::vector<BlockCase> blockCases() {
    return {
        {"orange rings", [](RenderContext& c, MainScene& s) { beginRingBlocks(c); drawOrangeRings(c, s); },
         {81.2, 100, 114.8}, {70, 81.05, 115, 150}},
        // From S = 119 the tangle is black; its last strand goes after 123.875.
        {"tangle", [](RenderContext& c, MainScene& s) { beginRingBlocks(c); drawTangle(c, s); },
         {-3, 5, 30, 118.5}, {119.5, 124, 160}},
        {"faces", [](RenderContext& c, MainScene& s) { beginFaceBlocks(); drawFaces(c, s); },
         {25, 30, 37, 136.5, 140, 144}, {10, 20.9, 39.3, 100, 134, 145.8, 170}},
        {"green streaks",
         [](RenderContext& c, MainScene& s) {
             beginFaceBlocks();
             drawGreenStreaks(c, s);
         },
         {0, 100, 157.9}, {158.3, 180}},
        {"strands",
         [](RenderContext& c, MainScene& s) {
             beginStrandBlocks(c);
             drawTwirlSecond(c, s);
             drawStrands(c, s);
         },
         {106.1, 130, 150}, {100, 106, 151.3, 170}},
        // Black until S = 139 (f = 0).
        {"rays", [](RenderContext& c, MainScene& s) { inLightBlocks(c, s, drawRays); }, {140, 150, 159.9},
         {130, 134.2, 138.9, 160, 200}},
        {"sparks", [](RenderContext& c, MainScene& s) { inLightBlocks(c, s, drawSparks); }, {106.5, 130, 150.9},
         {100, 106, 151, 170}},
        // Black before cue 4 and from S = 143.
        {"blue spirals", [](RenderContext& c, MainScene& s) { inLightBlocks(c, s, drawBlueSpirals); },
         {122.2, 130, 142.9}, {110, 117.3, 122, 143.1, 153.5}},
        // Black before cue 5.
        {"red spirals", [](RenderContext& c, MainScene& s) { inLightBlocks(c, s, drawRedSpirals); },
         {133.2, 145, 155.9}, {120, 127.2, 133, 156, 180}},
        {"sun", [](RenderContext& c, MainScene& s) { inLightBlocks(c, s, drawSun); }, {145.2, 160, 200, 238},
         {100, 145}},
        {"vines",
         [](RenderContext& c, MainScene& s) {
             drawTwirlThird(c, s);
             drawVines(c, s);
         },
         {190, 205, 219}, {150, 162, 167, 220.7, 230}},
        {"late light lines and closing flare",
         [](RenderContext& c, MainScene& s) {
             inLightBlocks(c, s, drawSun);   // records the sun camera
             glClear(GL_COLOR_BUFFER_BIT);
             drawLateLights(c, s);
         },
         {167.1, 190, 225, 238}, {150, 162, 166.9}},
        {"title cards", [](RenderContext& c, MainScene& s) { inImageBlocks(c, s, drawTitleCards); },
         {10.5, 15, 20, 21}, {5, 8, 9.9, 21.7, 24, 30}},
        {"opening images", [](RenderContext& c, MainScene& s) { inImageBlocks(c, s, drawOpeningImages); },
         {-1.9, 0, 4, 7.9}, {-2, 8, 20}},
    };
}

class ContentBlocks : public BlockPictureTest {};

TEST_F(ContentBlocks, EachDrawsInsideItsWindowAndNowhereElse) {
    for (const BlockCase& block : blockCases())
        expectChangesOnlyInsideWindow(block, slots::contentPassProgram, 50, 1, "content_");
}

// Every state the blocks draw in is declared whole: whatever the pipeline state before it, also
// with the window's target drawn into in between in the other state, the state after the
// function that sets it up is the same snapshot, read back from the driver in every part the
// layer describes, and it is what the layer has on record; the window's target finds its
// whole state as it left it. The generator and
// the modelview stack are handed over as before.
TEST_F(ContentBlocks, HandOverStateIsWholeWhateverCameBefore) {
    MainScene& scene = *sharedScene();
    struct Case {
        const char* name;
        double s;
        std::function<void(RenderContext&, MainScene&)> draw;
        gfx::PipelineState expected;
        int seed;   // the generator's state afterwards, or -1
    } cases[] = {
        {"ring blocks", 100, [](RenderContext& rc, MainScene&) { beginRingBlocks(rc); },
         {.blend = true, .blendSource = GL_ONE, .blendDestination = GL_ONE, .depthTest = true, .depthWrite = false,
          .texturing = true, .flatShading = true},
         1},
        {"faces, drawing", 30, [](RenderContext&, MainScene&) { beginFaceBlocks(); },
         {.blend = true, .blendSource = GL_ONE, .blendDestination = GL_ONE, .depthWrite = false, .texturing = true,
          .flatShading = true},
         -1},
        {"green streaks, then the strands' state", 100,
         [](RenderContext& rc, MainScene& s) { drawGreenStreaks(rc, s); beginStrandBlocks(rc); },
         {.blendSource = GL_ONE, .blendDestination = GL_ONE, .depthTest = true, .depthWrite = true, .texturing = true,
          .flatShading = true},
         2},
        {"green streaks, none left, then the strands' state", 170,
         [](RenderContext& rc, MainScene& s) { drawGreenStreaks(rc, s); beginStrandBlocks(rc); },
         {.blendSource = GL_ONE, .blendDestination = GL_ONE, .depthTest = true, .depthWrite = true, .texturing = true,
          .flatShading = true},
         2},
        {"light blocks", 150, [](RenderContext& rc, MainScene&) { beginLightBlocks(rc); },
         {.blend = true, .blendSource = GL_ONE, .blendDestination = GL_ONE, .depthTest = true, .depthWrite = false,
          .flatShading = true},
         1},
        {"image blocks", 10, [](RenderContext& rc, MainScene&) { beginImageBlocks(rc); },
         {.blendSource = GL_ONE, .blendDestination = GL_ONE, .cullBackFaces = true, .texturing = true,
          .flatShading = true},
         -1},
    };
    // Every part the other way from the defaults.
    const gfx::PipelineState opposite{.blend = true, .blendSource = GL_DST_COLOR, .blendDestination = GL_SRC_ALPHA,
                                      .depthTest = true, .depthWrite = false, .cullBackFaces = true,
                                      .texturing = true, .flatShading = true, .colourWrite = false,
                                      .lighting = true, .scissor = true, .polygonOffset = true, .pointSize = 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        moveSceneTo(scene, c.s);
        for (const gfx::PipelineState& before : {gfx::PipelineState{}, opposite}) {
            GLint depthBefore = 0, depthAfter = 0;
            gfx::PipelineState driver, record;
            std::string windowSet, windowAfter;
            renderContent([&](RenderContext& rc) {
                depthBefore = gfx::stackDepth(gfx::MatrixMode::modelView);
                gfx::applyState(before);
                // In between, the window's target in the other state: nothing of it may reach
                // the block, nor anything of the block the window's target.
                display::makeTargetCurrent(offscreenTarget().window);
                gfx::applyState(before == opposite ? gfx::PipelineState{} : opposite);
                windowSet = gltest::describeTargetState();
                makeOffscreenCurrent(offscreenTarget());
                c.draw(rc, scene);
                depthAfter = gfx::stackDepth(gfx::MatrixMode::modelView);
                driver = gfx::readDriverState();
                record = gfx::currentState();
                display::makeTargetCurrent(offscreenTarget().window);
                windowAfter = gltest::describeTargetState();
                gfx::applyState({});
                makeOffscreenCurrent(offscreenTarget());
            });
            EXPECT_EQ(depthAfter, depthBefore) << "the modelview stack";
            EXPECT_EQ(gltest::describeState(driver), gltest::describeState(c.expected));
            EXPECT_EQ(gltest::describeState(record), gltest::describeState(driver)) << "the layer's record";
            EXPECT_EQ(windowAfter, windowSet) << "the window's target";
            if (c.seed >= 0) {
                EXPECT_EQ(randomState(), static_cast<unsigned>(c.seed));
            }
        }
    }
}

// The late lights leave the depth writes on and the modelview stack as they found it.
TEST_F(ContentBlocks, LateLightsLeaveDepthWritesOn) {
    MainScene& scene = *sharedScene();
    moveSceneTo(scene, 200);
    GLint depthBefore = 0, depthAfter = 0;
    bool depthWrites = false;
    renderContent([&](RenderContext& rc) {
        depthBefore = gfx::stackDepth(gfx::MatrixMode::modelView);
        gfx::setDepthWrite(false);
        drawLateLights(rc, scene);
        depthAfter = gfx::stackDepth(gfx::MatrixMode::modelView);
        depthWrites = gfx::readDriverState().depthWrite;
    });
    EXPECT_EQ(depthAfter, depthBefore);
    EXPECT_TRUE(depthWrites);
}

// The sun block records the camera it drew through; before S passes cue 6 it records nothing.
TEST_F(ContentBlocks, SunRecordsItsCamera) {
    MainScene& scene = *sharedScene();
    struct Case {
        double s;
        double eyeX, eyeZ, centreX;
    } cases[] = {
        {150, 4 * 0 - 1, 10, -1},                                   // p = 3, theta = 0
        {160, 4 * std::sin(0.5) - 7, 10 * std::cos(0.5), -7},       // p = 9, theta = 0.5
        {200, 4 * std::sin(M_PI) - 31, -10, -31},                   // p = 33, theta = pi
    };
    MainScene::flareCamera = {};
    moveSceneTo(scene, 140);
    renderContent([&](RenderContext& c) { inLightBlocks(c, scene, drawSun); });
    EXPECT_EQ(MainScene::flareCamera.eye.x, 0);
    EXPECT_EQ(MainScene::flareCamera.eye.z, 0);
    for (const Case& c : cases) {
        moveSceneTo(scene, c.s);
        renderContent([&](RenderContext& rc) { inLightBlocks(rc, scene, drawSun); });
        const CameraView& flare = MainScene::flareCamera;
        EXPECT_NEAR(flare.eye.x, c.eyeX, 1e-9) << "S = " << c.s;
        EXPECT_NEAR(flare.eye.y, 0, 1e-12) << "S = " << c.s;
        EXPECT_NEAR(flare.eye.z, c.eyeZ, 1e-9) << "S = " << c.s;
        EXPECT_NEAR(flare.centre.x, c.centreX, 1e-9) << "S = " << c.s;
        EXPECT_EQ(flare.up.y, 1) << "S = " << c.s;
    }
}

}  // namespace
