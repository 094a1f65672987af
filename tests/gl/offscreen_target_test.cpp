// The offscreen target on the display layer: creation, switching between the two contexts,
// textures shared between them.

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cmath>

#include "gl_fixture.h"
#include "platform/display/matrix_stack.h"
#include "toolkit/geometry.h"
#include "toolkit/offscreen_target.h"
#include "toolkit/render_context.h"
#include "toolkit/textures.h"

namespace {

class Offscreen : public gltest::GlTest {
protected:
    RenderContext& context = renderContext();
};

double projectionElement(int k) { return gfx::topMatrix(gfx::MatrixMode::projection).m[k]; }

GLint integer(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

TEST_F(Offscreen, TextureDrawnOffscreenIsShownInTheWindowWithoutRecreation) {
    const double pi = 3.14159265358979323846;
    OffscreenTarget target;
    glEnable(GL_DITHER);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    ASSERT_TRUE(createOffscreenTarget(target));

    // Back on the window's context, with its start projection and flat pixel state.
    ASSERT_NE(target.pbufferContext, nullptr);
    EXPECT_NE(target.pbufferContext, target.mainContext);
    EXPECT_EQ(target.mainContext, gltest::windowDisplayContext());
    EXPECT_EQ(display::currentContext(), target.mainContext);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), gltest::glWindow().context);
    EXPECT_EQ(target.pbuffer.width, offscreenTargetSize);
    EXPECT_EQ(target.pbuffer.height, offscreenTargetSize);
    EXPECT_NEAR(projectionElement(5), 1.0 / std::tan(32.5 * pi / 180), 1e-6);
    EXPECT_NEAR(projectionElement(0), 0.75 / std::tan(32.5 * pi / 180), 1e-6);
    EXPECT_FALSE(glIsEnabled(GL_DITHER));
    EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 4);
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), 0);

    // Draw the frame offscreen and copy it into a texture created there.
    makeOffscreenCurrent(target);
    EXPECT_EQ(display::currentContext(), target.pbufferContext);
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(target.pbuffer.framebuffer));
    glClearColor(0.2f, 0.6f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    createRenderTexture(context, 520, 1024, 1024);
    copyFramebufferToTexture(resolveTexture(context, 520), 800, 600);
    const GLuint name = resolveTexture(context, 520);

    // The window frame shows it through the same texture name.
    context.fovOffset = 5.0;
    makeMainCurrent(context, target);
    context.fovOffset = 0.0;
    EXPECT_EQ(display::currentContext(), target.mainContext);
    EXPECT_NEAR(projectionElement(5), 1.0 / std::tan(40.0 * pi / 180), 1e-6);
    EXPECT_NEAR(projectionElement(0), 1.0 / std::tan(40.0 * pi / 180), 1e-6);
    EXPECT_EQ(gfx::currentMatrixMode(), gfx::MatrixMode::modelView);
    EXPECT_EQ(gltest::pixelAt(400, 300).b, 0);   // the window was not drawn into
    EXPECT_EQ(resolveTexture(context, 520), name);

    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::loadIdentity();
    gfx::matrixMode(gfx::MatrixMode::modelView);
    gfx::loadIdentity();
    gfx::setTexturing(true);
    bindTexture(context, 520);
    drawScreenCopyQuad(ScreenCopyPicture{}, 800, 0.0, 1.0, 1.0);
    for (const auto& [x, y] : {std::pair{5, 5}, std::pair{400, 300}, std::pair{795, 595}}) {
        const gltest::Rgba p = gltest::pixelAt(x, y);
        EXPECT_NEAR(p.r, 51, 1) << x << ", " << y;
        EXPECT_NEAR(p.g, 153, 1) << x << ", " << y;
        EXPECT_EQ(p.b, 255) << x << ", " << y;
    }
}

TEST_F(Offscreen, CreationWithoutAWindowContextFailsQuietly) {
    display::GlContext* const windowContext = display::currentContext();
    display::noteCurrentContext(nullptr);
    OffscreenTarget target;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(createOffscreenTarget(target));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    display::noteCurrentContext(windowContext);
}

}  // namespace
