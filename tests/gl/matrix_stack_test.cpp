// The matrix stacks against the driver's own: the same steps give the matrices a compatibility
// context's matrix stack gave (llvmpipe, read back; the driver composes in single precision,
// the stacks in double), every target keeps stacks of its own, and its draws take that
// target's tops.

#include <algorithm>
#include <cmath>
#include <vector>

#include "gl_fixture.h"
#include "platform/display/draw.h"
#include "platform/display/matrix_stack.h"
#include "platform/display/pipeline_state.h"

namespace {

using gfx::MatrixMode;

// Sequences of matrix calls are kept as data, so a table row can hold a whole sequence. onStacks
// turns each value into one gfx call; a new value needs a case there too, since the switch has no
// default and would skip the step silently.
enum class Op { translate, rotate, scale, perspective, frustum, ortho, lookAt, push, pop };

struct Step {
    Op op;
    // Operands in the argument order of the matching gfx call. lookAt uses all nine; a shorter
    // list leaves the rest zero, so {1.2, 1.2, 1} for a scale fills a[0] to a[2] and push and pop
    // pass an empty list.
    double a[9];
};

// Acts on the stack of whichever matrix mode is current, so the caller selects the mode first.
void onStacks(const Step& s) {
    const double* a = s.a;
    switch (s.op) {
        case Op::translate: gfx::translate(a[0], a[1], a[2]); break;
        case Op::rotate: gfx::rotate(a[0], a[1], a[2], a[3]); break;
        case Op::scale: gfx::scale(a[0], a[1], a[2]); break;
        case Op::perspective: gfx::perspective(a[0], a[1], a[2], a[3]); break;
        case Op::frustum: gfx::frustum(a[0], a[1], a[2], a[3], a[4], a[5]); break;
        case Op::ortho: gfx::ortho(a[0], a[1], a[2], a[3], a[4], a[5]); break;
        case Op::lookAt: gfx::lookAt(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); break;
        case Op::push: gfx::pushMatrix(); break;
        case Op::pop: gfx::popMatrix(); break;
    }
}

class MatrixStackOnTheDriver : public gltest::GlTest {};

// Replays each case from the identity and compares the top of its stack with the recorded matrix.
// loadIdentity replaces the top only, so a case that pushes has to pop as often, or the next case
// in that mode starts one level deeper.
TEST_F(MatrixStackOnTheDriver, StepsGiveTheDriversMatrices) {
    struct Case {
        const char* name;
        MatrixMode mode;
        std::vector<Step> steps;
        // What the driver's own stack held after these steps (glGetDoublev of its matrix).
        double driver[16];
        // Of the largest element. The driver rounds a turn's angle in radians to single precision,
        // which turns a large angle by up to half a unit of its last place: 3e-5 near 720 radians.
        double tolerance = 2e-6;
    };
    // The recorded matrices run column by column, with the translation in elements 12 to 14. For
    // the overlay's ortho, element 0 is 2 / 800 = 0.0025 and element 12 is -1. In the push and pop
    // case the translation and turn vanish with the pop, while the later scale by 0.7 multiplies
    // the third column and shows in element 9.
    const Case cases[] = {
        {"a camera, then a placement turned about a skew axis by a large angle and scaled unevenly",
         MatrixMode::modelView,
         {{Op::lookAt, {2.6, -6, 1.3, 0, 0, 0, 0.3, 1, 0}},
          {Op::translate, {0.4, -1.3, 0.9}},
          {Op::rotate, {24567.891, 0.3, -0.2, 0.45}},
          {Op::scale, {1.2, 1.2, 1}},
          {Op::rotate, {-90, 0, 1, 0}}},
         {-0.517041922, -0.157098979, 0.841420114, 0, -0.635837197, -0.855940938, -0.550524056, 0, 0.806692481, -0.819650054, 0.342667997, 0, -0.636975348, -0.00647564232, -5.16567707, 1},
         5e-5},
        {"turns about the coordinate axes, either way", MatrixMode::modelView,
         {{Op::rotate, {33, 1, 0, 0}}, {Op::rotate, {-41234.5, 0, -2, 0}}, {Op::rotate, {180, 0, 0, 0.1}}},
         {0.968146384, 0.136369288, -0.209990442, 0, -8.46380459e-08, -0.838670552, -0.544639051, 0, -0.250384837, 0.527290344, -0.811955869, 0, 0, 0, 0, 1},
         5e-5},
        {"push, change and pop, then a change", MatrixMode::modelView,
         {{Op::lookAt, {0, 3, 0, 0, 0, 0, 0, 0, 1}},
          {Op::push, {}},
          {Op::translate, {5, 6, 7}},
          {Op::rotate, {70, 1, 1, 0}},
          {Op::pop, {}},
          {Op::scale, {1, 1, 0.7}}},
         {-1, 0, 0, 0, 0, 0, 1, 0, 0, 0.699999988, 0, 0, 0, 0, -3, 1}},
        {"the dust field's perspective", MatrixMode::projection, {{Op::perspective, {75, 1, 0.01, 124}}},
         {1.3032254, 0, 0, 0, 0, 1.3032254, 0, 0, 0, 0, -1.00016129, -1, 0, 0, -0.0200016126, 0}},
        {"the window's perspective", MatrixMode::projection, {{Op::perspective, {45, 4.0 / 3, 0.1, 100}}},
         {1.81066012, 0, 0, 0, 0, 2.41421366, 0, 0, 0, 0, -1.002002, -1, 0, 0, -0.2002002, 0}},
        {"an off-centre frustum", MatrixMode::projection, {{Op::frustum, {-0.3, 0.5, -0.2, 0.4, 0.5, 40}}},
         {1.25, 0, 0, 0, 0, 1.66666663, 0, 0, 0.249999985, 0.333333313, -1.02531648, -1, 0, 0, -1.01265824, 0}},
        {"the overlay's pixels", MatrixMode::projection, {{Op::ortho, {0, 800, 0, 600, -1, 1}}},
         {0.00249999994, 0, 0, 0, 0, 0.00333333341, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1}},
        {"the light projection into 0..1 on the texture matrix", MatrixMode::texture,
         {{Op::translate, {0.5, 0.5, 0.5}},
          {Op::scale, {0.5, 0.5, 0.5}},
          {Op::perspective, {80, 1, 0.01, 124}},
          {Op::lookAt, {0, 2.03, 0, 0, 0, 0, 1, 0, 0}}},
         {0, 0.595876813, 0, 0, -0.5, -0.5, -1.00008059, -1, 0.595876813, 0, 0, 0, 1.01499999, 1.01499999, 2.02016282, 2.02999997}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::matrixMode(c.mode);
        gfx::loadIdentity();
        for (const Step& s : c.steps) onStacks(s);
        const gfx::Matrix4 ours = gfx::topMatrix(c.mode);
        // topMatrix names its stack itself, so the mode can go back to modelview here, before any
        // comparison, and no case leaves its own mode behind.
        gfx::matrixMode(MatrixMode::modelView);

        // The tolerance scales with the largest element, because rounding errors of the big
        // elements spread into the small ones. In the first case that is 5.1657, so every element
        // may differ by 5e-5 * 5.1657, about 2.6e-4.
        double largest = 0;
        for (const double v : ours.m) largest = std::max(largest, std::abs(v));
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(ours.m[k], c.driver[k], c.tolerance * largest) << "element " << k;
    }
}

// The window's target and another one in the same context keep stacks of their own, as they
// keep their pipeline state, and a draw on each target lands where that target's tops put it.
TEST_F(MatrixStackOnTheDriver, EveryTargetKeepsItsOwnStacksAndDrawsWithThem) {
    // Works out on the CPU where a point must land under the current target's tops, draws it
    // through gfx and reads the pixel back. The ASSERT leaves only this lambda when it fails; the
    // test itself carries on.
    const auto expectDrawnWhereTheTopsPutIt = [] {
        const double point[4] = {0.5, 0.3, 0.2, 1};
        // Projection times modelview: the point goes through the modelview matrix first.
        const gfx::Matrix4 toClip =
            gfx::multiplied(gfx::topMatrix(MatrixMode::projection), gfx::topMatrix(MatrixMode::modelView));
        double clip[4] = {};
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k) clip[row] += toClip.m[k * 4 + row] * point[k];
        // Pixel x has its centre at x + 0.5, hence the 0.5 taken off before rounding. With the
        // window's modelview popped back to its lookAt, the point lands on pixel (465, 329) of an
        // 800 by 600 window.
        const int x = static_cast<int>(std::lround((clip[0] / clip[3] + 1) / 2 * gltest::windowWidth - 0.5));
        const int y = static_cast<int>(std::lround((clip[1] / clip[3] + 1) / 2 * gltest::windowHeight - 0.5));
        // A 5 pixel point reaches about two pixels to each side of its centre; the margin of 3
        // keeps it whole inside the window.
        ASSERT_TRUE(x >= 3 && x < gltest::windowWidth - 3 && y >= 3 && y < gltest::windowHeight - 3) << x << ", " << y;
        gfx::PipelineState points;
        // Five pixels wide, so that a rounding difference of one pixel between this sum and the
        // driver still hits the point.
        points.pointSize = 5;
        gfx::applyState(points);
        glClear(GL_COLOR_BUFFER_BIT);
        gfx::setColour(1, 1, 1);
        gfx::begin(gfx::Primitive::points);
        gfx::vertex(static_cast<float>(point[0]), static_cast<float>(point[1]), static_cast<float>(point[2]));
        gfx::end();
        gfx::applyState({});
        EXPECT_EQ(gltest::pixelAt(x, y).r, 255) << "at " << x << ", " << y;
        // Not anywhere else: the picture 20 pixels away stays dark.
        EXPECT_EQ(gltest::pixelAt(x >= 20 ? x - 20 : x + 20, y).r, 0);
    };
    // Draws nothing itself: it gives the three stacks values that depend on depth and leaves
    // modelview mode with one level pushed. The calls multiply onto the tops, so the stacks should
    // be at the identity beforehand. A depth of 5 gives a 65 degree view, a texture scale of 5 and
    // a turn of 50 degrees.
    const auto drawSomething = [](double depth) {
        gfx::matrixMode(MatrixMode::projection);
        gfx::perspective(60 + depth, 1, 0.5, 20);
        gfx::matrixMode(MatrixMode::texture);
        gfx::scale(depth, 1, 1);
        gfx::matrixMode(MatrixMode::modelView);
        gfx::lookAt(0, 0, depth, 0, 0, 0, 0, 1, 0);
        gfx::pushMatrix();
        gfx::rotate(10 * depth, 0.2, 1, 0.4);
    };
    // Exact equality, without a tolerance: a target switch must keep the numbers, not compute them
    // again.
    const auto expectSame = [](const gfx::Matrix4& a, const gfx::Matrix4& b, const char* what) {
        for (int k = 0; k < 16; ++k) EXPECT_EQ(a.m[k], b.m[k]) << what << ", element " << k;
    };

    drawSomething(5);
    // Held as copies, so they keep the window's values while the other target is at work.
    const gfx::Matrix4 windowModelView = gfx::topMatrix(MatrixMode::modelView);
    const gfx::Matrix4 windowProjection = gfx::topMatrix(MatrixMode::projection);
    const gfx::Matrix4 windowTexture = gfx::topMatrix(MatrixMode::texture);
    expectDrawnWhereTheTopsPutIt();

    gltest::makeOtherTargetCurrent();
    ASSERT_EQ(display::currentTarget(), gltest::otherTarget());
    // Read before anything is done to this target's stacks, so nothing here can hide a push that
    // leaked over from the window, which stands at depth 2.
    EXPECT_EQ(gfx::stackDepth(MatrixMode::modelView), 1) << "the window's push reached the other target";
    gltest::resetState();
    drawSomething(3);
    gfx::matrixMode(MatrixMode::texture);   // left in another mode than the window's
    const gfx::Matrix4 otherModelView = gfx::topMatrix(MatrixMode::modelView);
    const gfx::Matrix4 otherProjection = gfx::topMatrix(MatrixMode::projection);
    expectDrawnWhereTheTopsPutIt();

    // Back on the window's target, before any matrix call: its stacks as it left them.
    gltest::makeWindowCurrent();
    EXPECT_EQ(gfx::currentMatrixMode(), MatrixMode::modelView);
    EXPECT_EQ(gfx::stackDepth(MatrixMode::modelView), 2);
    expectSame(gfx::topMatrix(MatrixMode::modelView), windowModelView, "window's modelview");
    expectSame(gfx::topMatrix(MatrixMode::projection), windowProjection, "window's projection");
    expectSame(gfx::topMatrix(MatrixMode::texture), windowTexture, "window's texture matrix");
    // Drops the turn and uncovers the lookAt below it. The next draw must follow this new top and
    // not the matrix used before the switch.
    gfx::popMatrix();
    expectDrawnWhereTheTopsPutIt();

    gltest::makeOtherTargetCurrent();
    EXPECT_EQ(gfx::currentMatrixMode(), MatrixMode::texture);
    EXPECT_EQ(gfx::stackDepth(MatrixMode::modelView), 2);
    expectSame(gfx::topMatrix(MatrixMode::modelView), otherModelView, "other target's modelview");
    expectSame(gfx::topMatrix(MatrixMode::projection), otherProjection, "other target's projection");
    // This target was left in texture mode; without the change the pop would go to the texture
    // stack.
    gfx::matrixMode(MatrixMode::modelView);
    gfx::popMatrix();
    expectDrawnWhereTheTopsPutIt();
    gltest::resetState();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    gltest::makeWindowCurrent();
}

}  // namespace
