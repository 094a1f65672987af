// The offscreen target on the display layer: creation, switching between it and the window's
// target in the one context, each keeping its own state, the texture drawn offscreen shown in
// the window.

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cmath>
#include <string>

#include "gl_fixture.h"
#include "platform/display/matrix_stack.h"
#include "platform/display/render_target.h"
#include "toolkit/geometry.h"
#include "toolkit/offscreen_target.h"
#include "toolkit/render_context.h"
#include "toolkit/textures.h"
#include "support/shared_render_context.h"

namespace {

class Offscreen : public gltest::GlTest {
protected:
    // A reference to one shared context, so what a test changes in it outlasts the test; that is
    // why fovOffset is put back below.
    RenderContext& context = renderContext();
};

// Reads the matrix layer's own stack, not GL. Elements 0 and 5 lie on the diagonal: the horizontal
// and vertical scale of a perspective projection.
double projectionElement(int k) { return gfx::topMatrix(gfx::MatrixMode::projection).m[k]; }

GLint integer(GLenum name) {
    // GL leaves the value alone when it rejects a query, so a failed one reads as -1, which
    // matches nothing expected here.
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

TEST_F(Offscreen, TextureDrawnOffscreenIsShownInTheWindowWithoutRecreation) {
    const double pi = 3.14159265358979323846;
    OffscreenTarget target;
    // Dithering on and alignment 8 are the opposite of what is expected after creation, so the
    // checks below cannot pass on state that merely happened to be right.
    glEnable(GL_DITHER);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    ASSERT_TRUE(createOffscreenTarget(target));

    // Back on the window's target, with its start projection and flat pixel state.
    ASSERT_NE(target.surface, nullptr);
    EXPECT_NE(target.surface, target.window);
    EXPECT_EQ(target.window, display::windowTarget());
    EXPECT_EQ(display::currentTarget(), target.window);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), gltest::glWindow().context);
    const display::FramebufferTargetParts parts = display::framebufferTargetParts(target.surface);
    EXPECT_EQ(parts.width, offscreenTargetSize);
    EXPECT_EQ(parts.height, offscreenTargetSize);
    EXPECT_NE(parts.colourTexture, 0u);
    EXPECT_NE(parts.depthTexture, 0u);
    // Half of a 65 degree vertical field of view: 1 / tan(32.5) is about 1.570, and the horizontal
    // scale is 3/4 of that, about 1.177, for a 4:3 picture.
    EXPECT_NEAR(projectionElement(5), 1.0 / std::tan(32.5 * pi / 180), 1e-6);
    EXPECT_NEAR(projectionElement(0), 0.75 / std::tan(32.5 * pi / 180), 1e-6);
    EXPECT_FALSE(glIsEnabled(GL_DITHER));
    EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 4);
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), 0);

    // Draw the frame offscreen and copy it into a texture created there.
    makeOffscreenCurrent(target);
    EXPECT_EQ(display::currentTarget(), target.surface);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), gltest::glWindow().context);
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(parts.framebuffer));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], offscreenTargetSize);
    EXPECT_EQ(viewport[3], offscreenTargetSize);
    // Dithering was just found off on the window's target, so finding it on here shows that the
    // switch changed the state as well as the framebuffer.
    EXPECT_TRUE(glIsEnabled(GL_DITHER)) << "the offscreen target starts as a new context does";
    glClearColor(0.2f, 0.6f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    createRenderTexture(context, 520, 1024, 1024);
    // The copy has to come while the offscreen target is current and after the texture has been
    // created to receive it.
    copyFramebufferToTexture(resolveTexture(context, 520), 800, 600);
    // Kept for comparison after the switch: both targets live in one context, so the same name
    // must still serve there.
    const GLuint name = resolveTexture(context, 520);

    // The window frame shows it through the same texture name.
    context.fovOffset = 5.0;
    makeMainCurrent(context, target);
    context.fovOffset = 0.0;
    EXPECT_EQ(display::currentTarget(), target.window);
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_NEAR(projectionElement(5), 1.0 / std::tan(40.0 * pi / 180), 1e-6);
    EXPECT_NEAR(projectionElement(0), 1.0 / std::tan(40.0 * pi / 180), 1e-6);
    EXPECT_EQ(gfx::currentMatrixMode(), gfx::MatrixMode::modelView);
    // The offscreen clear had full blue, so a clear that had reached the window would read 255
    // here.
    EXPECT_EQ(gltest::pixelAt(400, 300).b, 0);   // the window was not drawn into
    EXPECT_EQ(resolveTexture(context, 520), name);

    // Drops the perspective just checked, so that it does not act on the quad.
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::loadIdentity();
    gfx::matrixMode(gfx::MatrixMode::modelView);
    gfx::loadIdentity();
    gfx::setTexturing(true);
    bindTexture(context, 520);
    drawScreenCopyQuad(ScreenCopyPicture{}, 800, 0.0, 1.0, 1.0);
    // Two opposite corners and the middle, so a quad that fills only part of the window fails. The
    // clear colour in bytes is 0.2 x 255 = 51, 0.6 x 255 = 153 and 255; the tolerance of 1 allows
    // for rounding.
    for (const auto& [x, y] : {std::pair{5, 5}, std::pair{400, 300}, std::pair{795, 595}}) {
        const gltest::Rgba p = gltest::pixelAt(x, y);
        EXPECT_NEAR(p.r, 51, 1) << x << ", " << y;
        EXPECT_NEAR(p.g, 153, 1) << x << ", " << y;
        EXPECT_EQ(p.b, 255) << x << ", " << y;
    }
}

// One GL context holds both targets: whatever one target is left in, the other finds its own
// whole state again when it becomes current, however often the two take turns.
TEST_F(Offscreen, EachTargetFindsItsWholeStateAgainAfterTheOther) {
    // This target outlives the test, so it is created only if nothing has done so yet; the test
    // works alone or after others.
    OffscreenTarget& target = offscreenTarget();
    if (target.surface == nullptr) {
        ASSERT_TRUE(createOffscreenTarget(target));
    }
    struct Side {
        gfx::PipelineState pipeline;
        GLint viewport[4], scissor[4];
        int pushes;            // modelview matrices pushed over the bottom one
        double shift;          // each level translated by this
        gfx::MatrixMode matrixMode;
        GLenum depthFunction;
        bool dither;
        GLfloat clear[4], colour[4];
        GLuint texture;
    };
    GLuint textures[2] = {0, 0};
    glGenTextures(2, textures);
    // The two sides differ in every field, so state carried over from one target to the other
    // shows up in the comparison.
    const Side sides[2] = {
        {{.blend = true, .blendSource = GL_SRC_ALPHA, .blendDestination = GL_ONE, .depthTest = true,
          .depthWrite = false, .texturing = true, .scissor = true, .pointSize = 4},
         {10, 20, 300, 200}, {1, 2, 3, 4}, 2, 0.5, gfx::MatrixMode::projection, GL_GREATER, true,
         {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.25f, 0.125f, 1.0f}, textures[0]},
        {{.cullBackFaces = true, .flatShading = true, .colourWrite = false, .lighting = true, .polygonOffset = true},
         {0, 0, 128, 128}, {0, 21, 128, 85}, 0, -2.0, gfx::MatrixMode::texture, GL_LEQUAL, false,
         {0.0f, 0.0f, 0.0f, 0.5f}, {1.0f, 1.0f, 1.0f, 0.95f}, textures[1]},
    };
    // Same order as sides: 0 is the window, 1 the offscreen target.
    display::RenderTarget* const targets[2] = {target.window, target.surface};
    std::string described[2];
    for (int k = 0; k < 2; ++k) {
        const Side& side = sides[k];
        display::makeTargetCurrent(targets[k]);
        gfx::applyState(side.pipeline);
        glViewport(side.viewport[0], side.viewport[1], side.viewport[2], side.viewport[3]);
        glScissor(side.scissor[0], side.scissor[1], side.scissor[2], side.scissor[3]);
        gfx::matrixMode(gfx::MatrixMode::modelView);
        // The window's stack stays two levels deep with its top moved 0.5 + 0.5 = 1 along x, while
        // the offscreen one is not pushed, so the depth of the stack has to come back too.
        for (int level = 0; level < side.pushes; ++level) {
            gfx::pushMatrix();
            gfx::translate(side.shift, 0, 0);
        }
        gfx::matrixMode(gfx::MatrixMode::projection);
        gfx::loadIdentity();
        // The shift serves as the near plane, 0.5 or -2, which gives each target a different depth
        // scale.
        gfx::ortho(-1, 1, -1, 1, side.shift, 10);
        gfx::matrixMode(gfx::MatrixMode::texture);
        gfx::loadIdentity();
        gfx::scale(side.shift, 1, 1);
        // Comes after the matrix calls above, since each of them selects a mode of its own.
        gfx::matrixMode(side.matrixMode);
        glDepthFunc(side.depthFunction);
        if (side.dither) glEnable(GL_DITHER);
        else glDisable(GL_DITHER);
        glClearColor(side.clear[0], side.clear[1], side.clear[2], side.clear[3]);
        gfx::setColour(side.colour[0], side.colour[1], side.colour[2], side.colour[3]);
        gfx::setNormal(side.shift, 1, 0);
        gfx::setTexCoord(1, side.shift);
        glBindTexture(GL_TEXTURE_2D, side.texture);
        described[k] = gltest::describeTargetState();
    }
    // If both descriptions were equal, the turns below would pass even if switching restored
    // nothing.
    EXPECT_NE(described[0], described[1]);
    // The setup ended on the offscreen target, so turn 0, the window, is already a real switch;
    // each target is then visited twice.
    for (int turn = 0; turn < 4; ++turn) {
        const int k = turn % 2;
        display::makeTargetCurrent(targets[k]);
        EXPECT_EQ(gltest::describeTargetState(), described[k]) << (k == 0 ? "window" : "offscreen") << ", turn " << turn;
        EXPECT_EQ(gltest::describeState(gfx::currentState()), gltest::describeState(sides[k].pipeline))
            << "the layer's record";
    }
    // Both back as the other tests expect them.
    for (display::RenderTarget* const each : {target.surface, target.window}) {
        display::makeTargetCurrent(each);
        gltest::resetState();
        glDepthFunc(GL_LESS);
        // Unbound on both targets before the textures are deleted, so neither is left holding a
        // deleted name.
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glDeleteTextures(2, textures);
}

TEST_F(Offscreen, CreationWithoutAWindowContextFailsQuietly) {
    display::GlContext* const windowContext = gltest::windowDisplayContext();
    display::noteCurrentContext(nullptr);
    OffscreenTarget target;
    testing::internal::CaptureStderr();
    // An expectation, not an assertion: a failure must not leave the test before the window's
    // context is noted again below.
    EXPECT_FALSE(createOffscreenTarget(target));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    display::noteCurrentContext(windowContext);
}

}  // namespace
