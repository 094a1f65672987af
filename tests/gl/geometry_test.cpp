// The quads on the real driver: where billboards land, what part of a texture the screen-copy
// quad shows, the texture basis, and the fade and brightness quads of the frame driver.

#include <GL/glu.h>

#include <cmath>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "platform/display/matrix_stack.h"
#include "runtime/frame_driver.h"
#include "support/scratch_folder.h"
#include "toolkit/geometry.h"
#include "toolkit/render_context.h"
#include "toolkit/spline_path.h"

namespace {

class Quads : public gltest::GlTest {
protected:
    // 100 pixels per unit: x -4..4, y -3..3 fill the 800 x 600 window.
    void SetUp() override {
        gltest::GlTest::SetUp();
        gfx::matrixMode(gfx::MatrixMode::projection);
        gfx::ortho(-4, 4, -3, 3, -10, 10);
        gfx::matrixMode(gfx::MatrixMode::modelView);
    }
};

struct Box {
    int left = 1 << 30, bottom = 1 << 30, right = -1, top = -1;   // right and top exclusive
    long count = 0;
};

// The bounding box of the lit pixels, and how many there are.
Box litBox() {
    const std::vector<unsigned char> p = gltest::readPixels(0, 0, gltest::windowWidth, gltest::windowHeight);
    Box box;
    for (int y = 0; y < gltest::windowHeight; ++y)
        for (int x = 0; x < gltest::windowWidth; ++x)
            if (p[4 * (static_cast<size_t>(y) * gltest::windowWidth + x)] > 0) {
                box.left = std::min(box.left, x);
                box.bottom = std::min(box.bottom, y);
                box.right = std::max(box.right, x + 1);
                box.top = std::max(box.top, y + 1);
                ++box.count;
            }
    return box;
}

TEST_F(Quads, FacingQuadsIgnoreRotationAndScaleOfTheModelview) {
    // Placed at (1, 0.5) by a translation, then rotated and scaled unevenly: every facing quad
    // is still the axis-aligned rectangle of its half-size, 2 x 1 units, around (1, 0.5).
    struct Case {
        const char* name;
        void (*draw)();
    };
    const Case cases[] = {
        {"billboard", [] { drawBillboard(0, 1.0, 0.5); }},
        {"billboard turned by 90 degrees", [] { drawBillboard(90, 1.0, 0.5); }},
        {"tiled billboard", [] { drawTiledBillboard(0, 1.0, 0.5); }},
        {"facing quad", [] { drawFacingQuad(1.0, 0.5); }},
        {"screen-copy quad", [] { drawScreenCopyQuad(ScreenCopyPicture{}, 800, 0, 1.0, 0.5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gltest::resetState();
        gfx::matrixMode(gfx::MatrixMode::projection);
        gfx::ortho(-4, 4, -3, 3, -10, 10);
        gfx::matrixMode(gfx::MatrixMode::modelView);
        gfx::translate(1.0, 0.5, 0.0);
        gfx::rotate(30, 1, 1, 0);
        gfx::scale(2.0, 0.5, 3.0);
        c.draw();
        const Box box = litBox();
        EXPECT_EQ(box.left, 400);
        EXPECT_EQ(box.right, 600);
        EXPECT_EQ(box.bottom, 300);
        EXPECT_EQ(box.top, 400);
        EXPECT_EQ(box.count, 200L * 100);
    }
}

TEST_F(Quads, FacingQuadStaysAtTheTransformedOriginUnderACamera) {
    gfx::lookAt(2, 1, 5, 2, 1, 0, 0, 1, 0);   // camera shifted by (2, 1): the world moves by (-2, -1)
    gfx::rotate(70, 0, 1, 0);                 // turns the quad edge-on, unless it faces the screen
    drawBillboard(0, 0.5, 0.5);
    const Box box = litBox();
    EXPECT_EQ(box.left, 150);
    EXPECT_EQ(box.right, 250);
    EXPECT_EQ(box.bottom, 150);
    EXPECT_EQ(box.top, 250);
}

TEST_F(Quads, EmittedQuadVerticesAreCentredInThePlaneZZero) {
    gfx::begin(gfx::Primitive::quads);
    emitQuadVertices(makeVec3(-2, 1, 7), 0.5, 0.25);
    emitQuadVertices(makeVec3(2.5, -2, 0), 0.25, 0.5);
    gfx::end();
    const std::vector<unsigned char> p = gltest::readPixels(0, 0, 800, 600);
    auto lit = [&](int x, int y) { return p[4 * (y * 800 + x)] > 0; };
    EXPECT_TRUE(lit(151, 376) && lit(248, 423));    // x 150..250, y 375..425
    EXPECT_FALSE(lit(149, 400) || lit(251, 400) || lit(200, 374) || lit(200, 426));
    EXPECT_TRUE(lit(626, 51) && lit(673, 148));     // x 625..675, y 50..150
    EXPECT_EQ(litBox().count, 100L * 50 + 50L * 100);
}

// A 1024 x 1024 texture whose texel (x, y) holds red x / 4 and green y / 4.
GLuint gradientTexture() {
    std::vector<unsigned char> texels(1024 * 1024 * 3);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x) {
            texels[3 * (y * 1024 + x)] = static_cast<unsigned char>(x / 4);
            texels[3 * (y * 1024 + x) + 1] = static_cast<unsigned char>(y / 4);
        }
    return gltest::defineRgbTexture(0, 1024, 1024, texels, GL_NEAREST);
}

TEST_F(Quads, ScreenCopyQuadShowsThePictureOfTheResolutionMode) {
    const GLuint texture = gradientTexture();
    gfx::setTexturing(true);   // modulating white: the texels as they are
    struct Case {
        int sourceSize, mode;
        int lastTexelX, lastTexelY;   // the texel the top-right pixel shows
    };
    const Case cases[] = {
        {800, 2, 799, 599}, {640, 1, 639, 479}, {800, 3, 319, 239}, {512, 2, 1023, 1023}, {639, 1, 1023, 1023},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceSize << " in mode " << c.mode);
        gfx::loadIdentity();
        drawScreenCopyQuad(ScreenCopyPicture{c.mode}, c.sourceSize, 0, 4, 3);
        const gltest::Rgba first = gltest::pixelAt(0, 0);
        const gltest::Rgba last = gltest::pixelAt(799, 599);
        EXPECT_EQ(first.r, 0);
        EXPECT_EQ(first.g, 0);
        EXPECT_EQ(last.r, c.lastTexelX / 4);
        EXPECT_EQ(last.g, c.lastTexelY / 4);
    }
    glDeleteTextures(1, &texture);
}

TEST_F(Quads, LoadBasisReplacesTheLinearPartOfTheTextureMatrix) {
    gfx::matrixMode(gfx::MatrixMode::texture);
    gfx::translate(0.1f, 0.2f, 0.3f);
    gfx::scale(5, 5, 5);
    loadBasis(makeVec3(1, 2, 3), makeVec3(4, 5, 6), makeVec3(7, 8, 9));
    const gfx::Matrix4 m = gfx::topMatrix(gfx::MatrixMode::texture);
    gfx::loadIdentity();
    gfx::matrixMode(gfx::MatrixMode::modelView);
    const double expected[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0.1f, 0.2f, 0.3f, 1};
    for (int k = 0; k < 16; ++k) EXPECT_DOUBLE_EQ(m.m[k], expected[k]) << k;
}

// The frame driver's own closing fade and rehearsal brightness lift, over the window's
// projection.
TEST_F(Quads, FadeMultipliesTheFrameByOneMinusCAndTheLiftAddsGrey) {
    struct Case {
        const char* name;
        void (*draw)();
        int red, green, blue;   // from (200, 100, 40)
    };
    const Case cases[] = {
        {"fade 0.25", [] { drawFadeQuad(0.25); }, 150, 75, 30},
        {"fade 0", [] { drawFadeQuad(0.0); }, 200, 100, 40},
        {"fade 1", [] { drawFadeQuad(1.0); }, 0, 0, 0},
        {"brightness lift", drawBrightnessLift, 205, 105, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::matrixMode(gfx::MatrixMode::projection);
        gfx::loadIdentity();
        gfx::perspective(75, 1.0, 1.5, 100);
        gfx::matrixMode(gfx::MatrixMode::modelView);
        gfx::loadIdentity();
        glClearColor(200 / 255.0f, 100 / 255.0f, 40 / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        c.draw();
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{400, 300}, std::pair{799, 599}}) {
            const gltest::Rgba p = gltest::pixelAt(x, y);
            EXPECT_NEAR(p.r, c.red, 1) << x << ", " << y;
            EXPECT_NEAR(p.g, c.green, 1) << x << ", " << y;
            EXPECT_NEAR(p.b, c.blue, 1) << x << ", " << y;
        }
    }
}

TEST_F(Quads, TubeAndRibbonAlongAPath) {
    // Looked at in the PNG it writes: a lit (dim) tube coiling around a flat ribbon.
    SplinePath path;
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < 16; ++k) {
        const double a = 2 * pi * k / 16;
        addPoint(path, makeVec3(2.5 * std::cos(a), 1.8 * std::sin(a), 0.3 * std::sin(3 * a)),
                 makeVec3(0.12 + 0.08 * std::cos(2 * a), 0, 0));
    }
    gfx::setLighting(true);
    glEnable(GL_DEPTH_TEST);
    drawTube(path, makeVec3(0, 0, 1), 0.0, 15.5, 60, 12);
    gfx::setLighting(false);
    gfx::setColour(0.9f, 0.5f, 0.1f);
    drawRibbon(makeVec3(0, 0.08, 0), path, 0, 1, 0, 1, 80, 1.0);
    gltest::writePng(testsupport::scratchPath("toolkit_tube_and_ribbon.png").string(), 800, 600);

    auto lit = [](int x, int y) { return gltest::pixelAt(x, y).r + gltest::pixelAt(x, y).g > 0; };
    EXPECT_TRUE(lit(400 + 250, 300));   // the path at angle 0: (2.5, 0)
    EXPECT_TRUE(lit(400, 300 + 180));   // at a quarter turn: (0, 1.8)
    EXPECT_FALSE(lit(400, 300));        // nothing at the centre
    EXPECT_FALSE(lit(20, 20));
}

// The show draws its tubes with back faces culled. Each strip winds counter-clockwise seen
// from outside, so culling takes the far wall and the tube looks as it does with nothing
// culled: the same pixels at the same depths. Wound the other way, the near wall goes and the
// far one shows through.
TEST_F(Quads, ATubeWithBackFacesCulledKeepsItsNearWall) {
    SplinePath path;
    for (int k = 0; k < 16; ++k)
        addPoint(path, makeVec3(-3.5 + 0.5 * k, 0.8 * std::sin(0.7 * k), 0.3 * std::cos(0.5 * k)),
                 makeVec3(0.35 + 0.1 * std::sin(double(k)), 0, 0));
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    const auto depthsDrawn = [&](bool culled) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (culled) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
        }
        drawTube(path, makeVec3(0, 0, 1), 0.0, 11.0, 60, 12);
        glDisable(GL_CULL_FACE);
        std::vector<float> depth(size_t(gltest::windowWidth) * gltest::windowHeight);
        glReadPixels(0, 0, gltest::windowWidth, gltest::windowHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        return depth;
    };
    const std::vector<float> whole = depthsDrawn(false);
    const std::vector<float> culled = depthsDrawn(true);
    glDisable(GL_DEPTH_TEST);
    long drawn = 0, differing = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        drawn += whole[i] < 1.0f;
        differing += std::abs(whole[i] - culled[i]) > 1e-5f;
    }
    ASSERT_GT(drawn, 20000);
    // Only along the outline, where the two walls meet, may a pixel fall to either.
    EXPECT_LT(differing, drawn / 100) << differing << " of " << drawn << " pixels differ";
}

}  // namespace
