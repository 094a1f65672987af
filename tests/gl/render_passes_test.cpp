// The render passes on the real driver: the two-pass render's depth copy, viewport and copied
// region, and the feedback blur's blend over its shrinking previous result.

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <vector>

#include "gl_fixture.h"
#include "platform/display/matrix_stack.h"
#include "toolkit/offscreen_target.h"
#include "toolkit/render_context.h"
#include "toolkit/render_passes.h"
#include "toolkit/textures.h"
#include "support/shared_render_context.h"

namespace {

RenderContext& context() { return renderContext(); }

// Texture indices of the tests, and a program slot nothing was loaded into: the passes then
// draw fixed-function.
constexpr int depthTexture = 800;
constexpr int outputTexture = 801;
constexpr int sourceTexture = 802;
constexpr int workTexture = 803;
constexpr int emptyProgram = 900;

OffscreenTarget& target() {
    static OffscreenTarget& made = [] () -> OffscreenTarget& {
        gltest::makeWindowCurrent();
        if (!createOffscreenTarget(offscreenTarget())) ADD_FAILURE() << "no offscreen target";
        return offscreenTarget();
    }();
    return made;
}

// Draws a quad over the whole viewport under identity matrices at window depth z.
void drawViewportQuad(double z) {
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::pushMatrix();
    gfx::loadIdentity();
    gfx::matrixMode(gfx::MatrixMode::modelView);
    gfx::pushMatrix();
    gfx::loadIdentity();
    gfx::setCullBackFaces(false);
    gfx::setTexturing(false);
    gfx::setColour(1, 1, 1);
    gfx::begin(gfx::Primitive::quads);
    gfx::vertex(-1, -1, z);
    gfx::vertex(1, -1, z);
    gfx::vertex(1, 1, z);
    gfx::vertex(-1, 1, z);
    gfx::end();
    gfx::popMatrix();
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::popMatrix();
    gfx::matrixMode(gfx::MatrixMode::modelView);
}

const auto drawWhiteScreen = [](RenderContext&) {
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    drawViewportQuad(0.0);
};

std::vector<float> readDepth(int index, int size) {
    std::vector<float> depth(static_cast<size_t>(size) * size);
    glBindTexture(GL_TEXTURE_2D, resolveTexture(context(), index));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    return depth;
}

std::vector<unsigned char> readRgb(int index, int size) {
    std::vector<unsigned char> rgb(static_cast<size_t>(size) * size * 3);
    glBindTexture(GL_TEXTURE_2D, resolveTexture(context(), index));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

void fillRgb(int index, int size, unsigned char value) {
    const std::vector<unsigned char> rgb(static_cast<size_t>(size) * size * 3, value);
    glBindTexture(GL_TEXTURE_2D, resolveTexture(context(), index));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
}

class RenderPasses : public gltest::GlTest {
protected:
    void SetUp() override {
        gltest::GlTest::SetUp();
        target();
        gltest::makeWindowCurrent();
        context().resolutionMode = 2;
        context().fovOffset = 0;
        context().nearPlane = 0.01;
        context().farPlane = 50;
    }
    void TearDown() override {
        context().resolutionMode = 2;
        gltest::makeWindowCurrent();
    }
    CameraView view{makeVec3(0, 0, 3), makeVec3(0, 0, 0), makeVec3(0, 1, 0)};

    // A white screen from the camera through the empty program, into outputTexture.
    TwoPassRender whiteScreenPass(PassDrawer depthDrawer, int depthSize, int outputSize) const {
        return {.depthDrawer = depthDrawer,
                .sceneDrawer = passDrawer(drawWhiteScreen),
                .depthTexture = depthTexture,
                .depthSize = depthSize,
                .programSlot = emptyProgram,
                .camera = view,
                .light = view,
                .toOffscreen = true,
                .outputSize = outputSize,
                .outputTexture = outputTexture};
    }
};

// The depth texture is drawn into only by a depth pass that draws; the camera pass runs either way.
TEST_F(RenderPasses, TwoPassDrawsDepthOnlyWithADepthDrawer) {
    int depthDraws = 0;
    const auto drawNearQuad = [&depthDraws](RenderContext&) {
        ++depthDraws;
        drawViewportQuad(-0.5);
    };
    struct Case {
        PassDrawer depthDrawer;
        bool depthChanges;
    } cases[] = {{PassDrawer{}, false}, {passDrawer(drawNearQuad), true}};
    constexpr int size = 32;
    for (const Case& c : cases) {
        depthDraws = 0;
        gltest::makeWindowCurrent();
        createDepthTexture(context(), depthTexture, size);
        const std::vector<float> half(size * size, 0.5f);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_DEPTH_COMPONENT, GL_FLOAT, half.data());
        const std::vector<float> before = readDepth(depthTexture, size);
        createRenderTexture(context(), outputTexture, 1024, 1024);

        renderTwoPass(context(), target(), whiteScreenPass(c.depthDrawer, size, 800));
        EXPECT_EQ(depthDraws, c.depthChanges ? 1 : 0);

        const std::vector<float> depth = readDepth(depthTexture, size);
        if (c.depthChanges) EXPECT_NEAR(depth[size * size / 2 + size / 2], 0.25f, 0.01f);
        else EXPECT_EQ(depth, before);
        EXPECT_EQ(readRgb(outputTexture, 1024)[3 * (300 * 1024 + 400)], 255) << "camera pass missing";
    }
}

// The camera pass draws and copies exactly the picture of the resolution mode.
TEST_F(RenderPasses, TwoPassViewportAndCopyFollowTheResolutionMode) {
    struct Case {
        int mode, width, height;
    } cases[] = {{1, 640, 480}, {2, 800, 600}, {3, 320, 240}};
    for (const Case& c : cases) {
        gltest::makeWindowCurrent();
        context().resolutionMode = c.mode;
        createRenderTexture(context(), outputTexture, 1024, 1024);
        renderTwoPass(context(), target(), whiteScreenPass({}, 32, 800));
        const std::vector<unsigned char> rgb = readRgb(outputTexture, 1024);
        const auto at = [&](int x, int y) { return rgb[3 * (y * 1024 + x)]; };
        EXPECT_EQ(at(0, 0), 255) << "mode " << c.mode;
        EXPECT_EQ(at(c.width - 1, c.height - 1), 255) << "mode " << c.mode;
        EXPECT_EQ(at(c.width, 0), 0) << "mode " << c.mode;
        EXPECT_EQ(at(0, c.height), 0) << "mode " << c.mode;
    }
    // An output size up to 600 is square.
    gltest::makeWindowCurrent();
    createRenderTexture(context(), outputTexture, 1024, 1024);
    renderTwoPass(context(), target(), whiteScreenPass({}, 32, 256));
    const std::vector<unsigned char> rgb = readRgb(outputTexture, 1024);
    EXPECT_EQ(rgb[3 * (255 * 1024 + 255)], 255);
    EXPECT_EQ(rgb[3 * (256 * 1024 + 10)], 0);
    EXPECT_EQ(rgb[3 * (10 * 1024 + 256)], 0);
}

// Fills the whole offscreen surface with white, whatever the scissor says.
void whitenOffscreenSurface() {
    makeOffscreenCurrent(target());
    const bool scissor = gfx::currentState().scissor;
    GLfloat clearColour[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    gfx::setScissor(false);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    gfx::setScissor(scissor);
}

unsigned char offscreenRed(int x, int y) {
    unsigned char rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return rgba[0];
}

// A square copy larger than the picture's viewport reads cleared rows beyond the viewport,
// not what the surface held before; nothing beyond the copy is cleared.
TEST_F(RenderPasses, TwoPassClearsWhatItsCopyReadsBeyondTheViewport) {
    whitenOffscreenSurface();
    gltest::makeWindowCurrent();
    createRenderTexture(context(), outputTexture, 1024, 1024);
    TwoPassRender pass = whiteScreenPass({}, 32, 620);   // the copy is 620 x 620, the view 800 x 600
    pass.sceneDrawer = {};
    renderTwoPass(context(), target(), pass);
    const std::vector<unsigned char> rgb = readRgb(outputTexture, 1024);
    EXPECT_EQ(rgb[3 * (610 * 1024 + 10)], 0) << "a row beyond the viewport kept its old content";
    EXPECT_EQ(rgb[3 * (10 * 1024 + 610)], 0);
    makeOffscreenCurrent(target());
    EXPECT_EQ(offscreenRed(900, 900), 255) << "cleared beyond what is drawn and read";
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// The blur clears only its square, and scissored only the rows within the caller's scissor box:
// rows outside keep what the surface held, and the box stays as the caller set it.
TEST_F(RenderPasses, FeedbackBlurClearsWithinItsSquareAndTheCallersScissor) {
    createRenderTexture(context(), sourceTexture, 512, 512);
    createRenderTexture(context(), workTexture, 128, 128);
    context().copySize = 512;
    struct Case {
        bool scissored;
        unsigned char lowRow;   // the work texture's row 10 after the blur
    } cases[] = {{false, 0}, {true, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scissored ? "scissored" : "whole square");
        whitenOffscreenSurface();
        if (c.scissored) glScissor(0, 21, 128, 85);
        feedbackBlur(context(), target(), sourceTexture, workTexture, 128, 1.0, 0, emptyProgram, c.scissored);
        EXPECT_EQ(bool(glIsEnabled(GL_SCISSOR_TEST)), c.scissored);
        if (c.scissored) {
            GLint box[4] = {};
            glGetIntegerv(GL_SCISSOR_BOX, box);
            EXPECT_EQ(box[1], 21);
            EXPECT_EQ(box[3], 85);
            gfx::setScissor(false);
        }
        EXPECT_EQ(offscreenRed(300, 300), 255) << "cleared beyond the blur's square";
        const std::vector<unsigned char> work = readRgb(workTexture, 128);
        EXPECT_EQ(work[3 * (10 * 128 + 64)], c.lowRow);
        EXPECT_EQ(work[3 * (64 * 128 + 64)], 0);
    }
}

// With no iterations the source is still blended once over the previous result and copied.
TEST_F(RenderPasses, FeedbackBlurBlendsTheSourceOnceWithoutIterations) {
    createRenderTexture(context(), sourceTexture, 512, 512);
    fillRgb(sourceTexture, 512, 255);
    createRenderTexture(context(), workTexture, 128, 128);
    context().copySize = 512;
    feedbackBlur(context(), target(), sourceTexture, workTexture, 128, 0.5, 0, emptyProgram);
    const std::vector<unsigned char> work = readRgb(workTexture, 128);
    EXPECT_NEAR(work[3 * (64 * 128 + 64)], 128, 2);
}

// With alpha 0 the source adds nothing: the previous result only shrinks towards the centre,
// by 1.275 / 1.295 of its size per blur.
TEST_F(RenderPasses, FeedbackBlurWithAlphaZeroOnlyShrinksThePreviousResult) {
    createRenderTexture(context(), sourceTexture, 512, 512);
    fillRgb(sourceTexture, 512, 255);
    createRenderTexture(context(), workTexture, 128, 128);
    fillRgb(workTexture, 128, 255);
    context().copySize = 512;
    constexpr int blurs = 20;
    for (int i = 0; i < blurs; ++i)
        feedbackBlur(context(), target(), sourceTexture, workTexture, 128, 0.0, 1, emptyProgram);
    const std::vector<unsigned char> work = readRgb(workTexture, 128);
    const auto at = [&](int x, int y) { return work[3 * (y * 128 + x)]; };
    EXPECT_EQ(at(64, 64), 255);
    int whiteHalfWidth = 0;
    while (whiteHalfWidth < 64 && at(64 + whiteHalfWidth, 64) > 127) ++whiteHalfWidth;
    double expected = 64;
    for (int i = 0; i < blurs; ++i) expected *= 1.275 / 1.2932;   // the view's half-size at 65 degrees
    EXPECT_NEAR(whiteHalfWidth, expected, 2.5);
    EXPECT_EQ(at(2, 64), 0);
}

}  // namespace
