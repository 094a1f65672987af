/*
 * Computes on vector records and row-order matrices, and draws textured quads through gfx. The
 * arithmetic keeps no state between calls, whereas the quad helpers read and replace the current
 * gfx matrix without saving it, so a caller that needs the old one pushes it first. The billboard
 * and screen-copy calls differ only in texture extent and share drawFacing. Matrix4 here stores
 * rows, while gfx::Matrix4 stores columns, so the same index means a different element in the two
 * types.
 */
#include "toolkit/geometry.h"
#include "platform/display/draw.h"
#include "platform/display/matrix_stack.h"

#include <GL/gl.h>

#include <cmath>

// ---- vectors

namespace {
constexpr Vec3Record zeroVector{1, 0.0, 0.0, 0.0};
}

// A default-constructed record has kind 1 and counts as a set zero vector; only an explicit kind 0
// takes the early return.
Vec3Record add(const Vec3Record& a, const Vec3Record& b) {
    if (a.kind == 0 || b.kind == 0) return zeroVector;
    return makeVec3(a.x + b.x, a.y + b.y, a.z + b.z);
}

Vec3Record subtract(const Vec3Record& a, const Vec3Record& b) {
    if (a.kind == 0 || b.kind == 0) return zeroVector;
    return makeVec3(a.x - b.x, a.y - b.y, a.z - b.z);
}

Vec3Record cross(const Vec3Record& a, const Vec3Record& b) {
    if (a.kind == 0 || b.kind == 0) return zeroVector;
    return makeVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Since the kind is kept, a kind 2 record scaled by 3 has length 3 but is still marked 2, and
// normalise will then leave it alone.
Vec3Record scale(const Vec3Record& a, double s) {
    if (a.kind == 0) return zeroVector;
    return Vec3Record{a.kind, a.x * s, a.y * s, a.z * s};
}

void normalise(Vec3Record& a) {
    if (a.kind != 1) return;
    const double length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    // The mark is set before the length test, so a vector too short to divide also ends as kind 2,
    // with all components zero.
    a.kind = 2;
    if (length < 1e-8) {
        a.x = a.y = a.z = 0.0;
        return;
    }
    a.x /= length;
    a.y /= length;
    a.z /= length;
}

// ---- matrices

void setIdentity(Matrix4& m) { m = Matrix4{}; }

void setElements(Matrix4& m, const std::array<double, 16>& values) {
    for (int k = 0; k < 16; ++k) m.m[k] = values[k];
}

// Elements 3, 7, 11 and 12 to 15 are not written, so a matrix that held a translation keeps it;
// call setIdentity first for a pure rotation.
void setRotation(Matrix4& m, double a, double b, double c) {
    const double sa = std::sin(a), ca = std::cos(a);
    const double sb = std::sin(b), cb = std::cos(b);
    const double sc = std::sin(c), cc = std::cos(c);
    m.m[0] = cb * cc;
    m.m[1] = -cb * sc;
    m.m[2] = sb;
    m.m[4] = sa * sb * cc + ca * sc;
    m.m[5] = ca * cc - sa * sb * sc;
    m.m[6] = -sa * cb;
    m.m[8] = sa * sc - ca * sb * cc;
    m.m[9] = ca * sb * sc + sa * cc;
    m.m[10] = ca * cb;
}

Matrix4 scaleMatrix(const Matrix4& m, double s) {
    Matrix4 out;
    for (int k = 0; k < 16; ++k) out.m[k] = m.m[k] * s;
    return out;
}

Vec3Record rotateVector(const Matrix4& m, const Vec3Record& v) {
    const double* e = m.m;
    return makeVec3(e[0] * v.x + e[1] * v.y + e[2] * v.z,
                    e[4] * v.x + e[5] * v.y + e[6] * v.z,
                    e[8] * v.x + e[9] * v.y + e[10] * v.z);
}

// The bottom row is not used and there is no division by w, so this suits affine matrices only.
Vec3Record transformPoint(const Matrix4& m, const Vec3Record& v) {
    const Vec3Record r = rotateVector(m, v);
    return makeVec3(r.x + m.m[3], r.y + m.m[7], r.z + m.m[11]);
}

void transposeInPlace(Matrix4& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c) {
            const double t = m.m[4 * r + c];
            m.m[4 * r + c] = m.m[4 * c + r];
            m.m[4 * c + r] = t;
        }
}

// The first row's cofactors give the determinant and become the first column of the adjugate. With
// src = diag(2, 2, 2) and dst the identity, det is 8, the block becomes 4 / 8 = 0.5 on its
// diagonal, and dst.m[15] drops from 1 to 0.125.
void invert3x3(const Matrix4& src, Matrix4& dst) {
    const double* s = src.m;
    const double c00 = s[5] * s[10] - s[6] * s[9];
    const double c01 = s[6] * s[8] - s[4] * s[10];
    const double c02 = s[4] * s[9] - s[5] * s[8];
    const double det = s[0] * c00 + s[1] * c01 + s[2] * c02;
    if (std::fabs(det) < 1e-8) {
        setIdentity(dst);
        return;
    }
    // Read everything from src before writing: src and dst may be the same matrix.
    const double adjugate[9] = {
        c00, s[2] * s[9] - s[1] * s[10], s[1] * s[6] - s[2] * s[5],
        c01, s[0] * s[10] - s[2] * s[8], s[2] * s[4] - s[0] * s[6],
        c02, s[1] * s[8] - s[0] * s[9], s[0] * s[5] - s[1] * s[4],
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) dst.m[4 * r + c] = adjugate[3 * r + c];
    const double inverse = 1.0 / det;
    for (double& e : dst.m) e *= inverse;
}

// ---- quads

namespace {

// Undo the camera's rotation and any scaling so the quad faces the screen at the current origin.
void loadFacingModelview() {
    // Reads the modelview but loads into whichever matrix is current, so the modelview must be the
    // current mode.
    gfx::Matrix4 m = gfx::topMatrix(gfx::MatrixMode::modelView);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) m.m[4 * c + r] = (r == c) ? 1.0 : 0.0;
    gfx::loadMatrix(m);
}

void drawUnitQuad(double su, double sv) {
    gfx::begin(gfx::Primitive::quads);
    gfx::setTexCoord(0, 0);
    gfx::vertex(-1, -1, 0);
    gfx::setTexCoord(su, 0);
    gfx::vertex(1, -1, 0);
    gfx::setTexCoord(su, sv);
    gfx::vertex(1, 1, 0);
    gfx::setTexCoord(0, sv);
    gfx::vertex(-1, 1, 0);
    gfx::end();
}

// The turn reaches the unit square before the stretch. At 90 degrees with half sizes 2 and 1,
// corner (1, 1) goes to (-1, 1) and then (-2, 1): the outline stays 4 by 2 and only the picture
// turns.
void drawFacing(double angleDegrees, double halfWidth, double halfHeight, double su, double sv) {
    loadFacingModelview();
    gfx::scale(halfWidth, halfHeight, 0.0);
    gfx::rotate(angleDegrees, 0.0, 0.0, 1.0);
    drawUnitQuad(su, sv);
}

}  // namespace

void drawBillboard(double angleDegrees, double halfWidth, double halfHeight) {
    drawFacing(angleDegrees, halfWidth, halfHeight, 1.0, 1.0);
}

void drawTiledBillboard(double angleDegrees, double halfWidth, double halfHeight) {
    drawFacing(angleDegrees, halfWidth, halfHeight, 2.0, 2.0);
}

void drawFacingQuad(double halfWidth, double halfHeight) {
    loadFacingModelview();
    gfx::scale(halfWidth, halfHeight, 0.0);
    drawUnitQuad(1.0, 1.0);
}

ScreenCopyExtent screenCopyExtent(int sourceSize, const ScreenCopyPicture& picture) {
    if (sourceSize < 640) return {1.0, 1.0};
    switch (picture.resolutionMode) {
        case 1: return {640.0 / 1024.0, 480.0 / 1024.0};
        case 2: {
            // Held as a double so that the divisions below are not integer ones: 800 and 600 over
            // 1024 give 0.78125 and 0.5859375. The texture size must not be zero.
            const double side = picture.textureSize;
            return {picture.width / side, picture.height / side};
        }
        case 3: return {320.0 / 1024.0, 240.0 / 1024.0};
        default: return {1.0, 1.0};   // no known picture size: show the whole texture
    }
}

void drawScreenCopyQuad(const ScreenCopyPicture& picture, int sourceSize, double angleDegrees, double halfWidth,
                        double halfHeight) {
    const ScreenCopyExtent extent = screenCopyExtent(sourceSize, picture);
    drawFacing(angleDegrees, halfWidth, halfHeight, extent.u, extent.v);
}

// Moves the corners themselves instead of the matrix, so many quads fit in one begin / end pair.
// centre.z and centre.kind are ignored.
void emitQuadVertices(const Vec3Record& centre, double halfWidth, double halfHeight) {
    const double x = centre.x, y = centre.y;
    gfx::setTexCoord(0, 0);
    gfx::vertex(x - halfWidth, y - halfHeight, 0);
    gfx::setTexCoord(1, 0);
    gfx::vertex(x + halfWidth, y - halfHeight, 0);
    gfx::setTexCoord(1, 1);
    gfx::vertex(x + halfWidth, y + halfHeight, 0);
    gfx::setTexCoord(0, 1);
    gfx::vertex(x - halfWidth, y + halfHeight, 0);
}

// Fourth elements of the columns and the whole last column stay as read, which is what keeps the
// translation. The axes are used as given, without normalising them.
void loadBasis(const Vec3Record& axis0, const Vec3Record& axis1, const Vec3Record& axis2) {
    gfx::Matrix4 m = gfx::topMatrix(gfx::MatrixMode::texture);   // column c is m.m[4c .. 4c + 3]
    const Vec3Record* axes[3] = {&axis0, &axis1, &axis2};
    for (int c = 0; c < 3; ++c) {
        m.m[4 * c + 0] = axes[c]->x;
        m.m[4 * c + 1] = axes[c]->y;
        m.m[4 * c + 2] = axes[c]->z;
    }
    gfx::loadMatrix(m);
}
