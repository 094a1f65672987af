// The matrix stacks against matrices known from their definitions, without a display: with no GL
// context current the stacks are a record of their own.

#include "platform/display/matrix_stack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using gfx::Matrix4;
using gfx::MatrixMode;

struct Point {
    double x, y, z, w;
};

Point apply(const Matrix4& m, Point p) {
    const double in[4] = {p.x, p.y, p.z, p.w};
    double out[4] = {};
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 4; ++k) out[row] += m.m[k * 4 + row] * in[k];
    return {out[0], out[1], out[2], out[3]};
}

void expectMatrix(const Matrix4& got, const Matrix4& expected, double tolerance = 1e-14) {
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(got.m[k], expected.m[k], tolerance) << "element " << k;
}

void expectPoint(const Point& got, double x, double y, double z, double w, double tolerance = 1e-13) {
    EXPECT_NEAR(got.x, x, tolerance);
    EXPECT_NEAR(got.y, y, tolerance);
    EXPECT_NEAR(got.z, z, tolerance);
    EXPECT_NEAR(got.w, w, tolerance);
}

// A turn keeps lengths and angles: the linear part's columns are orthonormal.
void expectOrthonormal(const Matrix4& m) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double dot = 0;
            for (int k = 0; k < 3; ++k) dot += m.m[i * 4 + k] * m.m[j * 4 + k];
            EXPECT_NEAR(dot, i == j ? 1 : 0, 1e-15) << "columns " << i << ", " << j;
        }
}

const Matrix4& modelView() { return gfx::topMatrix(MatrixMode::modelView); }

class MatrixStack : public testing::Test {
protected:
    // Every stack back to one identity matrix, model-view current.
    void SetUp() override {
        for (const MatrixMode mode : {MatrixMode::projection, MatrixMode::texture, MatrixMode::modelView}) {
            gfx::matrixMode(mode);
            while (gfx::stackDepth(mode) > 1) gfx::popMatrix();
            gfx::loadIdentity();
        }
    }
};

// Column-major, composed on the right, as the driver takes and composes matrices.
TEST_F(MatrixStack, OperationsMultiplyTheTopOnTheRight) {
    gfx::translate(1, 2, 3);
    EXPECT_EQ(modelView().m[12], 1);
    EXPECT_EQ(modelView().m[13], 2);
    EXPECT_EQ(modelView().m[14], 3);
    // Translated, then turned a quarter about z, then scaled: a point is scaled first.
    gfx::rotate(90, 0, 0, 1);
    gfx::scale(2, 3, 4);
    expectPoint(apply(modelView(), {1, 0, 0, 1}), 1, 4, 3, 1);
    expectPoint(apply(modelView(), {0, 1, 0, 1}), -2, 2, 3, 1);
    expectPoint(apply(modelView(), {0, 0, 1, 1}), 1, 2, 7, 1);

    const Matrix4 before = modelView();
    Matrix4 shear = gfx::identityMatrix;
    shear.m[4] = 0.5;   // x += 0.5 y
    gfx::multiplyMatrix(shear);
    expectMatrix(modelView(), gfx::multiplied(before, shear), 0);
    gfx::loadMatrix(shear);
    expectMatrix(modelView(), shear, 0);
    gfx::loadIdentity();
    expectMatrix(modelView(), gfx::identityMatrix, 0);
}

TEST_F(MatrixStack, RotateTurnsCounterClockwiseAboutAnyAxis) {
    struct Case {
        const char* name;
        double angle, x, y, z;
        Point in, out;
    };
    const double r = std::sqrt(0.5);
    const Case cases[] = {
        // A third of a turn about the cube's diagonal takes x to y, y to z and z to x.
        {"skew axis", 120, 1, 1, 1, {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"skew axis, y", 120, 1, 1, 1, {0, 1, 0, 1}, {0, 0, 1, 1}},
        {"skew axis of any length", 120, 0.2, 0.2, 0.2, {0, 0, 1, 1}, {1, 0, 0, 1}},
        {"the same turned back", -240, 5, 5, 5, {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"about x", 90, 1, 0, 0, {0, 1, 0, 1}, {0, 0, 1, 1}},
        {"about minus y", 90, 0, -1, 0, {1, 0, 0, 1}, {0, 0, 1, 1}},
        {"eighth about z", 45, 0, 0, 3, {1, 0, 0, 1}, {r, r, 0, 1}},
        {"a point on the axis stays", 77, 1, 2, -3, {2, 4, -6, 1}, {2, 4, -6, 1}},
        {"no axis turns nothing", 60, 0, 0, 0, {1, 2, 3, 1}, {1, 2, 3, 1}},
        {"a skew axis too short for a direction turns nothing", 60, 0, 3e-5, 4e-5, {1, 2, 3, 1}, {1, 2, 3, 1}},
        {"a short axis along z still turns", 90, 0, 0, 1e-6, {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"directions turn too, and stay directions", 90, 0, 0, 1, {1, 0, 0, 0}, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::loadIdentity();
        gfx::rotate(c.angle, c.x, c.y, c.z);
        expectPoint(apply(modelView(), c.in), c.out.x, c.out.y, c.out.z, c.out.w);
        expectOrthonormal(modelView());
    }
}

TEST_F(MatrixStack, ProjectionsMapTheirViewVolumeOntoTheCube) {
    gfx::matrixMode(MatrixMode::projection);
    // 90 degrees high, twice as wide, planes at 1 and 3.
    gfx::perspective(90, 2, 1, 3);
    const Matrix4 perspective{{0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0}};
    expectMatrix(gfx::topMatrix(MatrixMode::projection), perspective);
    // Its near plane's top right corner and its far plane's centre.
    const Point nearCorner = apply(gfx::topMatrix(MatrixMode::projection), {2, 1, -1, 1});
    expectPoint({nearCorner.x / nearCorner.w, nearCorner.y / nearCorner.w, nearCorner.z / nearCorner.w, 1}, 1, 1, -1,
                1);
    const Point farCentre = apply(gfx::topMatrix(MatrixMode::projection), {0, 0, -3, 1});
    EXPECT_NEAR(farCentre.z / farCentre.w, 1, 1e-15);

    gfx::loadIdentity();
    gfx::frustum(-2, 2, -1, 1, 1, 3);
    expectMatrix(gfx::topMatrix(MatrixMode::projection), perspective);

    // An off-centre frustum: its corners, not the axis, go to the cube's edges.
    gfx::loadIdentity();
    gfx::frustum(0, 2, -1, 3, 2, 10);
    const Point corner = apply(gfx::topMatrix(MatrixMode::projection), {2, 3, -2, 1});
    expectPoint({corner.x / corner.w, corner.y / corner.w, corner.z / corner.w, 1}, 1, 1, -1, 1);
    const Point farLeft = apply(gfx::topMatrix(MatrixMode::projection), {0, -5, -10, 1});
    expectPoint({farLeft.x / farLeft.w, farLeft.y / farLeft.w, farLeft.z / farLeft.w, 1}, -1, -1, 1, 1);

    // The window's pixels onto the cube, as the overlays use it.
    gfx::loadIdentity();
    gfx::ortho(0, 800, 0, 600, -1, 1);
    expectPoint(apply(gfx::topMatrix(MatrixMode::projection), {0, 0, 1, 1}), -1, -1, -1, 1);
    expectPoint(apply(gfx::topMatrix(MatrixMode::projection), {800, 600, -1, 1}), 1, 1, 1, 1);
    expectPoint(apply(gfx::topMatrix(MatrixMode::projection), {400, 150, 0, 1}), 0, -0.5, 0, 1);
    gfx::matrixMode(MatrixMode::modelView);
    expectMatrix(modelView(), gfx::identityMatrix, 0);   // only the current stack changed
}

TEST_F(MatrixStack, LookAtPutsTheEyeAtTheOriginLookingDownMinusZ) {
    struct Case {
        const char* name;
        double eye[3], centre[3], up[3];
    };
    const Case cases[] = {
        {"from the front", {0, 0, 5}, {0, 0, 0}, {0, 1, 0}},
        {"from above, screen-up along z", {0, 3, 0}, {0, 0, 0}, {0, 0, 1}},
        {"skew, with an up that is not square to the view", {2.6, -6, 1.3}, {0.5, 1, -2}, {0.3, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::loadIdentity();
        gfx::lookAt(c.eye[0], c.eye[1], c.eye[2], c.centre[0], c.centre[1], c.centre[2], c.up[0], c.up[1], c.up[2]);
        const Matrix4& m = modelView();
        expectOrthonormal(m);   // a camera only turns and moves the world
        const double dx = c.centre[0] - c.eye[0], dy = c.centre[1] - c.eye[1], dz = c.centre[2] - c.eye[2];
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        expectPoint(apply(m, {c.eye[0], c.eye[1], c.eye[2], 1}), 0, 0, 0, 1);
        expectPoint(apply(m, {c.centre[0], c.centre[1], c.centre[2], 1}), 0, 0, -distance, 1);
        // The up direction goes into the screen's upper half, with no sideways part.
        const Point up = apply(m, {c.up[0], c.up[1], c.up[2], 0});
        EXPECT_NEAR(up.x, 0, 1e-14);
        EXPECT_GT(up.y, 0);
    }
    // From (0, 3, 0) looking down with z up: world z is screen-up, world x screen-left.
    gfx::loadIdentity();
    gfx::lookAt(0, 3, 0, 0, 0, 0, 0, 0, 1);
    expectPoint(apply(modelView(), {1, 0, 0, 0}), -1, 0, 0, 0);
    expectPoint(apply(modelView(), {0, 0, 1, 0}), 0, 1, 0, 0);
}

TEST_F(MatrixStack, PushKeepsACopyThatPopBringsBack) {
    gfx::translate(1, 0, 0);
    const Matrix4 outer = modelView();
    gfx::pushMatrix();
    EXPECT_EQ(gfx::stackDepth(MatrixMode::modelView), 2);
    expectMatrix(modelView(), outer, 0);   // the copy is the top
    gfx::rotate(30, 0, 1, 0);
    gfx::matrixMode(MatrixMode::texture);
    gfx::pushMatrix();
    gfx::scale(2, 2, 2);
    gfx::matrixMode(MatrixMode::modelView);
    gfx::popMatrix();   // the model-view's, not the texture's
    expectMatrix(modelView(), outer, 0);
    EXPECT_EQ(gfx::stackDepth(MatrixMode::texture), 2);
    EXPECT_EQ(gfx::topMatrix(MatrixMode::texture).m[0], 2);
    gfx::matrixMode(MatrixMode::texture);
    gfx::popMatrix();
    expectMatrix(gfx::topMatrix(MatrixMode::texture), gfx::identityMatrix, 0);
    gfx::matrixMode(MatrixMode::modelView);
}

// The depths every driver offers; a push beyond them or a pop of the last matrix is said,
// counted and ignored, as the driver ignores it.
TEST_F(MatrixStack, PushAndPopBeyondTheStackDepthsAreFaultsThatChangeNothing) {
    struct Case {
        MatrixMode mode;
        int depth;
        const char* name;
    };
    const Case cases[] = {{MatrixMode::modelView, 32, "model-view"},
                          {MatrixMode::projection, 2, "projection"},
                          {MatrixMode::texture, 2, "texture"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::matrixMode(c.mode);
        // Each pushed matrix tells its depth: the one at depth d moves x by d - 1.
        for (int depth = 1; depth < c.depth; ++depth) {
            gfx::pushMatrix();
            Matrix4 level = gfx::identityMatrix;
            level.m[12] = depth;
            gfx::loadMatrix(level);
        }
        const long faults = gfx::matrixStackFaults();
        EXPECT_EQ(gfx::stackDepth(c.mode), c.depth);
        const Matrix4 full = gfx::topMatrix(c.mode);
        testing::internal::CaptureStderr();
        gfx::pushMatrix();
        const std::string pushMessage = testing::internal::GetCapturedStderr();
        EXPECT_EQ(gfx::matrixStackFaults(), faults + 1);
        EXPECT_NE(pushMessage.find("push on a full stack"), std::string::npos) << pushMessage;
        EXPECT_NE(pushMessage.find(c.name), std::string::npos) << pushMessage;
        EXPECT_EQ(gfx::stackDepth(c.mode), c.depth);
        expectMatrix(gfx::topMatrix(c.mode), full, 0);
        // The stack is whole below the refused push: every pop brings back its own matrix.
        for (int depth = c.depth; depth > 1; --depth) {
            EXPECT_EQ(gfx::topMatrix(c.mode).m[12], depth - 1);
            gfx::popMatrix();
        }
        expectMatrix(gfx::topMatrix(c.mode), gfx::identityMatrix, 0);
        testing::internal::CaptureStderr();
        gfx::popMatrix();
        const std::string popMessage = testing::internal::GetCapturedStderr();
        EXPECT_EQ(gfx::matrixStackFaults(), faults + 2);
        EXPECT_NE(popMessage.find("pop of the last matrix"), std::string::npos) << popMessage;
        EXPECT_EQ(gfx::stackDepth(c.mode), 1);
        expectMatrix(gfx::topMatrix(c.mode), gfx::identityMatrix, 0);
    }
    gfx::matrixMode(MatrixMode::modelView);
}

// A projection of a volume without width, height or depth has no matrix (the driver refuses it
// too): said, counted, and the top stays.
TEST_F(MatrixStack, ProjectionsWithoutAShapeAreFaultsThatChangeNothing) {
    struct Case {
        const char* name;
        void (*project)();
    };
    const Case cases[] = {
        {"perspective of no angle", [] { gfx::perspective(0, 1, 0.1, 10); }},
        {"perspective of no width", [] { gfx::perspective(60, 0, 0.1, 10); }},
        {"perspective of no depth", [] { gfx::perspective(60, 1, 2, 2); }},
        {"frustum with its near plane at the eye", [] { gfx::frustum(-1, 1, -1, 1, 0, 10); }},
        {"frustum behind the eye", [] { gfx::frustum(-1, 1, -1, 1, -1, 10); }},
        {"frustum of no width", [] { gfx::frustum(1, 1, -1, 1, 1, 10); }},
        {"ortho of no height", [] { gfx::ortho(-1, 1, 2, 2, -1, 1); }},
        {"ortho of no depth", [] { gfx::ortho(-1, 1, -1, 1, 3, 3); }},
    };
    gfx::matrixMode(MatrixMode::projection);
    gfx::translate(0, 0, -1);
    const Matrix4 before = gfx::topMatrix(MatrixMode::projection);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long faults = gfx::matrixStackFaults();
        testing::internal::CaptureStderr();
        c.project();
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(gfx::matrixStackFaults(), faults + 1);
        EXPECT_NE(message.find("projection stack"), std::string::npos) << message;
        expectMatrix(gfx::topMatrix(MatrixMode::projection), before, 0);
    }
    gfx::matrixMode(MatrixMode::modelView);
}

}  // namespace
