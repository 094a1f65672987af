#pragma once
// The small geometric vocabulary of the drawing code: the vector record, the 4 x 4 matrix
// and the immediate-mode quads (camera-facing billboards and the screen-copy quad).

#include <array>

struct RenderContext;

// kind: 0 = never set, 1 = ordinary vector, 2 = normalised.
struct Vec3Record {
    int kind = 1;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline Vec3Record makeVec3(double x, double y, double z) { return Vec3Record{1, x, y, z}; }

// 16 doubles in row order: element (r, c) is m[4r + c]; translation in m[3], m[7], m[11].
struct Matrix4 {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Vector operations. A kind 0 operand (a record never set) makes the result the zero vector;
// every result has kind 1 unless said otherwise.
Vec3Record add(const Vec3Record& a, const Vec3Record& b);
Vec3Record subtract(const Vec3Record& a, const Vec3Record& b);
Vec3Record cross(const Vec3Record& a, const Vec3Record& b);
Vec3Record scale(const Vec3Record& a, double s);   // keeps the kind of a
// In place, only for kind 1: divides by the length (below 1e-8 the vector becomes zero) and
// marks it kind 2. Records of kind 0 or 2 are left alone.
void normalise(Vec3Record& a);

// Matrix operations.
void setIdentity(Matrix4& m);
void setElements(Matrix4& m, const std::array<double, 16>& values);   // row order
// Writes only the 3 x 3 block: Rx(a) * Ry(b) * Rz(c), radians. The other elements keep their values.
void setRotation(Matrix4& m, double a, double b, double c);
Matrix4 scaleMatrix(const Matrix4& m, double s);                      // all 16 elements times s
Vec3Record rotateVector(const Matrix4& m, const Vec3Record& v);       // 3 x 3 block times v
Vec3Record transformPoint(const Matrix4& m, const Vec3Record& v);     // block times v plus translation
void transposeInPlace(Matrix4& m);
// dst's 3 x 3 block becomes the inverse of src's; then all 16 elements of dst are scaled by
// 1 / det, so the elements outside the block keep their previous values, scaled. A block with
// |det| < 1e-8 makes dst the identity.
void invert3x3(const Matrix4& src, Matrix4& dst);

// Camera-facing quads on the current context and texture, drawn at the current modelview origin
// parallel to the screen: the modelview's 3 x 3 block is replaced by the identity (translation
// kept), which undoes the camera's rotation and any earlier scaling. The modelview is not saved.
void drawBillboard(double angleDegrees, double halfWidth, double halfHeight);        // texture 0..1
void drawTiledBillboard(double angleDegrees, double halfWidth, double halfHeight);   // texture 0..2
void drawFacingQuad(double halfWidth, double halfHeight);                            // no rotation
// What the screen-copy quad shows of its texture, handed to it by its caller from the render
// context (screenCopyPictureOf): the resolution mode (1 = 640 x 480, 2 = 800 x 600,
// 3 = 320 x 240), and the picture of mode 2 with the side of the texture holding it (larger or
// smaller than 800 x 600 with --size).
struct ScreenCopyPicture {
    int resolutionMode = 2;
    int width = 800;
    int height = 600;
    int textureSize = 1024;
};

// Shows a frame copied into the lower-left part of a 1024 x 1024 texture: from a source size of
// 640 up the texture extent follows the picture's resolution mode; smaller sources use the
// whole texture.
void drawScreenCopyQuad(const ScreenCopyPicture& picture, int sourceSize, double angleDegrees, double halfWidth,
                        double halfHeight);

// The texture-coordinate extent drawScreenCopyQuad uses.
struct ScreenCopyExtent {
    double u = 1.0;
    double v = 1.0;
};
ScreenCopyExtent screenCopyExtent(int sourceSize, const ScreenCopyPicture& picture);

// Only the four texture-coordinate / vertex pairs of a quad around (centre.x, centre.y) at z = 0;
// the caller encloses one or more of them in gfx::begin(gfx::Primitive::quads) / gfx::end.
void emitQuadVertices(const Vec3Record& centre, double halfWidth, double halfHeight);

// Replaces the linear part of the current texture matrix with the three axes as its columns,
// keeping its translation. Called while the texture matrix is the current matrix.
void loadBasis(const Vec3Record& axis0, const Vec3Record& axis1, const Vec3Record& axis2);
