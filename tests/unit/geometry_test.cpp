#include "toolkit/geometry.h"
#include "assets/mesh_model.h"
#include "toolkit/render_context.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The numbers are non-zero on purpose: an add that ignored the kind would give (6, 8, 10) with the
// vector (1, 2, 3) instead of zero.
constexpr Vec3Record unset{0, 5.0, 6.0, 7.0};   // kind 0: never set, whatever its numbers say

// With the default tolerance of 0 the coordinates must match exactly; only results that involve
// rounding pass a larger one.
void expectVector(const Vec3Record& v, int kind, double x, double y, double z, double tolerance = 0.0) {
    EXPECT_EQ(v.kind, kind);
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

TEST(Vec3Record, OperationsOnOrdinaryVectors) {
    const Vec3Record a = makeVec3(1, 2, 3);
    const Vec3Record b = makeVec3(-4, 0.5, 2);
    expectVector(add(a, b), 1, -3, 2.5, 5);
    expectVector(subtract(a, b), 1, 5, 1.5, 1);
    expectVector(cross(a, b), 1, 2 * 2 - 3 * 0.5, 3 * -4 - 1 * 2, 1 * 0.5 - 2 * -4);
    expectVector(cross(makeVec3(1, 0, 0), makeVec3(0, 1, 0)), 1, 0, 0, 1);
    expectVector(scale(a, -2), 1, -2, -4, -6);
}

// The result has kind 1, so it counts as an ordinary zero vector and the unset state does not
// spread. The other operand is dropped as well: subtracting a from an unset vector gives zero, not
// -a.
TEST(Vec3Record, AnOperandOfKindZeroGivesTheZeroVector) {
    const Vec3Record a = makeVec3(1, 2, 3);
    struct Case {
        const char* name;
        Vec3Record result;
    };
    const Case cases[] = {
        {"add(unset, a)", add(unset, a)},         {"add(a, unset)", add(a, unset)},
        {"subtract(unset, a)", subtract(unset, a)}, {"subtract(a, unset)", subtract(a, unset)},
        {"cross(unset, a)", cross(unset, a)},     {"cross(a, unset)", cross(a, unset)},
        {"scale(unset, 3)", scale(unset, 3)},
    };
    for (const Case& c : cases) {
        // A failure is reported at a line inside expectVector, so the trace is needed to tell
        // which operation it came from.
        SCOPED_TRACE(c.name);
        expectVector(c.result, 1, 0, 0, 0);
    }
}

// Kind 2 survives even though the scaled vector has length 3. A later normalise would therefore
// leave it at that length.
TEST(Vec3Record, ScaleKeepsTheKindOfItsOperand) {
    const Vec3Record unit{2, 0, 1, 0};
    expectVector(scale(unit, 3), 2, 0, 3, 0);
}

TEST(Vec3Record, Normalise) {
    Vec3Record v = makeVec3(3, 0, -4);
    // The length is 5, so the result is 3 / 5 and -4 / 5, and the kind moves from 1 to 2.
    normalise(v);
    expectVector(v, 2, 0.6, 0, -0.8, 1e-15);

    // Below a length of 1e-8 the vector collapses to zero, and stays so.
    Vec3Record tiny = makeVec3(0, 0, 1e-9);
    normalise(tiny);
    expectVector(tiny, 2, 0, 0, 0);
    normalise(tiny);
    expectVector(tiny, 2, 0, 0, 0);

    // Only kind 1 is normalised: kind 2 is taken as already normalised, kind 0 as not set.
    Vec3Record marked{2, 3, 4, 0};
    // This vector has length 5 in spite of its mark, so recomputing it would visibly change the
    // numbers.
    normalise(marked);
    expectVector(marked, 2, 3, 4, 0);
    Vec3Record never = unset;
    normalise(never);
    expectVector(never, 0, 5, 6, 7);
}

// Row-major 3 x 3 product, written out independently of the library.
using Mat3 = std::array<std::array<double, 3>, 3>;
Mat3 multiply(const Mat3& p, const Mat3& q) {
    // The braces zero the result, which the sums below rely on.
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += p[i][k] * q[k][j];
    return r;
}

// Rotations do not commute, so the order is part of the contract. With vectors multiplied on the
// right, Rx * Ry * Rz turns a vector about Z first and about X last.
TEST(Matrix4, SetRotationIsTheProductOfRotationsAboutXYThenZ) {
    const double angles[][3] = {{0.3, -1.1, 2.5}, {1.5707963, 0.0, 0.7}, {-2.0, 0.4, -0.9}};
    for (const auto& angle : angles) {
        const double a = angle[0], b = angle[1], c = angle[2];
        const Mat3 rx = {{{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}}};
        const Mat3 ry = {{{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}}};
        const Mat3 rz = {{{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}}};
        const Mat3 expected = multiply(multiply(rx, ry), rz);

        Matrix4 m;
        // The zeros in the 3 x 3 block must all be overwritten, while 11 to 17 mark the seven
        // elements that must survive.
        setElements(m, {0, 0, 0, 11, 0, 0, 0, 12, 0, 0, 0, 13, 14, 15, 16, 17});
        setRotation(m, a, b, c);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) EXPECT_NEAR(m.m[4 * r + col], expected[r][col], 1e-12);
        // The translation column and the last row are not touched.
        const int untouched[] = {3, 7, 11, 12, 13, 14, 15};
        const double values[] = {11, 12, 13, 14, 15, 16, 17};
        for (int k = 0; k < 7; ++k) EXPECT_EQ(m.m[untouched[k]], values[k]);
    }
}

TEST(Matrix4, RotateVectorIgnoresTheTranslationAndTransformPointAddsIt) {
    Matrix4 m;
    // Rows act on column vectors: the first row gives -2 for (1, 2, 3), and the translation of 10
    // then makes it 8.
    setElements(m, {0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 2, 30, 0, 0, 0, 1});
    expectVector(rotateVector(m, makeVec3(1, 2, 3)), 1, -2, 1, 6);
    expectVector(transformPoint(m, makeVec3(1, 2, 3)), 1, 8, 21, 36);
}

TEST(Matrix4, TransposeAndScaleCoverAllSixteenElements) {
    Matrix4 m;
    std::array<double, 16> values{};
    // Sixteen different values make any swapped or skipped element show up.
    for (int k = 0; k < 16; ++k) values[k] = k + 1;
    setElements(m, values);
    transposeInPlace(m);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[4 * r + c], values[4 * c + r]);

    const Matrix4 scaled = scaleMatrix(m, -0.5);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(scaled.m[k], -0.5 * m.m[k]);
}

// Callers that need clean values outside the block must set them after the call, since 5 there
// becomes 5 / 25 = 0.2. The singular case differs: it overwrites all sixteen elements with the
// identity.
TEST(Matrix4, Invert3x3) {
    // A regular block: the product with its inverse is the identity, and the elements outside
    // the block are the destination's own, scaled by 1 / det.
    Matrix4 src;
    setElements(src, {2, 0, 1, 9, 1, 3, 0, 9, 0, 1, 4, 9, 9, 9, 9, 9});
    const double det = 2 * (3 * 4 - 0 * 1) - 0 + 1 * (1 * 1 - 3 * 0);   // 25
    Matrix4 dst;
    setElements(dst, {0, 0, 0, 5, 0, 0, 0, 10, 0, 0, 0, 15, 20, 25, 30, 35});
    invert3x3(src, dst);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double product = 0;
            for (int k = 0; k < 3; ++k) product += src.m[4 * r + k] * dst.m[4 * k + c];
            EXPECT_NEAR(product, r == c ? 1.0 : 0.0, 1e-12) << r << ", " << c;
        }
    const int outside[] = {3, 7, 11, 12, 13, 14, 15};
    const double before[] = {5, 10, 15, 20, 25, 30, 35};
    for (int k = 0; k < 7; ++k) EXPECT_DOUBLE_EQ(dst.m[outside[k]], before[k] / det);

    // Inverting in place reads the whole block before writing it.
    Matrix4 same = src;
    // Only the block is compared below, because the elements outside it start from 9 here and from
    // other values in the first destination.
    invert3x3(same, same);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(same.m[4 * r + c], dst.m[4 * r + c], 1e-15);

    // A singular block (a zero row) gives the identity.
    Matrix4 singular;
    setElements(singular, {1, 2, 3, 4, 0, 0, 0, 5, 7, 8, 9, 6, 0, 0, 0, 1});
    Matrix4 result;
    setElements(result, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3});
    invert3x3(singular, result);
    // Indices 0, 5, 10 and 15 are the diagonal.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(result.m[k], (k % 5 == 0) ? 1.0 : 0.0) << k;
}

TEST(ScreenCopyExtent, FollowsTheResolutionModeFromSourceSize640) {
    struct Case {
        int sourceSize, mode;
        double u, v;
    };
    const Case cases[] = {
        {800, 2, 0.78125, 0.5859375}, {640, 1, 0.625, 0.46875}, {800, 3, 0.3125, 0.234375},
        {1024, 2, 0.78125, 0.5859375}, {639, 2, 1, 1},          {512, 1, 1, 1},
        {800, 7, 1, 1},   // a mode that names no picture size shows the whole texture
    };
    for (const Case& c : cases) {
        const ScreenCopyExtent e = screenCopyExtent(c.sourceSize, ScreenCopyPicture{c.mode});
        EXPECT_EQ(e.u, c.u) << c.sourceSize << " in mode " << c.mode;
        EXPECT_EQ(e.v, c.v) << c.sourceSize << " in mode " << c.mode;
    }
}

// A --size picture: the quad shows the part of the larger texture the scaled picture fills,
// from the render context's own sizes.
TEST(ScreenCopyExtent, FollowsTheRenderContextsPictureAtItsScale) {
    RenderContext context;
    context.pixelScale = 1.5;
    context.pictureTextureSize = 2048;
    const ScreenCopyPicture picture = screenCopyPictureOf(context);
    EXPECT_EQ(picture.width, 1200);
    EXPECT_EQ(picture.height, 900);
    const ScreenCopyExtent scaled = screenCopyExtent(800, picture);
    EXPECT_EQ(scaled.u, 1200.0 / 2048.0);
    EXPECT_EQ(scaled.v, 900.0 / 2048.0);
    context.resolutionMode = 1;   // the small modes keep their fixed pictures
    EXPECT_EQ(screenCopyExtent(640, screenCopyPictureOf(context)).u, 640.0 / 1024.0);
}

}  // namespace
