/*
 * Does on the CPU the arithmetic behind the transforms and keeps the results on the current
 * target's stacks. Each operation fetches those stacks through record(), and those that build a
 * transform pass it to compose, which writes the product over the top through setTop. Only
 * pushMatrix and popMatrix change a depth. A call that cannot be carried out goes to fault and
 * leaves the stacks as they were. The mode is part of the record, so it has to be picked again
 * after a change of target if another stack is meant.
 */
#include "platform/display/matrix_stack.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/display/render_target.h"

namespace gfx {
namespace {

// Shared by all threads and targets, hence atomic. Relaxed order is enough, because the count
// guards no other data.
std::atomic<long> faults{0};

// The stacks of the target current on this thread; with no GL context current, a record of
// its own that no driver state stands behind.
MatrixStacks& record() {
    // One per thread and kept between calls: what is pushed or loaded without a context is still
    // there at the next such call on this thread.
    thread_local MatrixStacks none;
    display::RenderTarget* const target = display::currentTarget();
    return target != nullptr ? display::matrixStacks(target) : none;
}

// The enumerator's value is the slot in MatrixStacks::depth: model-view 0, projection 1, texture
// 2. A further mode needs a longer depth array and a case in each switch below.
int index(MatrixMode mode) { return static_cast<int>(mode); }

const char* nameOf(MatrixMode mode) {
    switch (mode) {
        case MatrixMode::modelView: return "model-view";
        case MatrixMode::projection: return "projection";
        case MatrixMode::texture: return "texture";
    }
    return "?";
}

int capacityOf(MatrixMode mode) {
    switch (mode) {
        case MatrixMode::modelView: return modelViewStackDepth;
        case MatrixMode::projection: return projectionStackDepth;
        case MatrixMode::texture: return textureStackDepth;
    }
    return 0;
}

const Matrix4* stackOf(const MatrixStacks& stacks, MatrixMode mode) {
    switch (mode) {
        case MatrixMode::modelView: return stacks.modelView;
        case MatrixMode::projection: return stacks.projection;
        case MatrixMode::texture: return stacks.texture;
    }
    return stacks.modelView;
}

Matrix4* stackOf(MatrixStacks& stacks, MatrixMode mode) {
    // The cast only takes back the const added in this same expression. The stacks came in
    // writable, so writing through the result is allowed.
    return const_cast<Matrix4*>(stackOf(static_cast<const MatrixStacks&>(stacks), mode));
}

// A depth counts matrices, so the top lies one below it. This needs a depth of at least 1, which
// popMatrix keeps by refusing to take the last matrix.
Matrix4& topOf(MatrixStacks& stacks, MatrixMode mode) { return stackOf(stacks, mode)[stacks.depth[index(mode)] - 1]; }

void fault(const char* what, MatrixMode mode) {
    faults.fetch_add(1, std::memory_order_relaxed);
    std::fprintf(stderr, "matrix stack: %s (%s stack); the call is ignored\n", what, nameOf(mode));
}

// Every change of a top goes through here: the current stack at `depth` with `top` on it.
void setTop(MatrixStacks& stacks, int depth, const Matrix4& top) {
    // The depth goes in first because topOf finds its slot through it. The other way round, a pop
    // would write over the matrix it is dropping.
    stacks.depth[index(stacks.mode)] = depth;
    topOf(stacks, stacks.mode) = top;
}

// The current top multiplied on the right by `matrix`.
void compose(const Matrix4& matrix) {
    // The product is a new matrix, so `matrix` may itself be the current top. Multiplying on the
    // right makes the latest call act first on a vertex: after translate(5, 0, 0) and scale(2, 2,
    // 2), x = 1 becomes 2 and then 7.
    MatrixStacks& stacks = record();
    setTop(stacks, stacks.depth[index(stacks.mode)], multiplied(topOf(stacks, stacks.mode), matrix));
}

// Row 0, column 3, the x of a translation, is m[12].
double& at(Matrix4& matrix, int row, int column) { return matrix.m[column * 4 + row]; }
double at(const Matrix4& matrix, int row, int column) { return matrix.m[column * 4 + row]; }

double radiansOf(double degrees) { return degrees * std::numbers::pi / 180.0; }

struct Vector3 {
    double x, y, z;
};

// The order of the arguments decides the sign: x cross y gives (0, 0, 1), y cross x gives (0, 0,
// -1). lookAt depends on it.
Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Unit length; a vector of no length stays as it is.
Vector3 normalised(const Vector3& v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Dividing by a zero length would give NaN, which would then spread through every later
    // product on the stack.
    if (length == 0) return v;
    return {v.x / length, v.y / length, v.z / length};
}

}  // namespace

Matrix4 multiplied(const Matrix4& a, const Matrix4& b) {
    // Left unset, since the loops write all sixteen elements. Being separate from `a` and `b`, it
    // lets either of them be the matrix that the caller then overwrites.
    Matrix4 product;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += at(a, row, k) * at(b, k, column);
            at(product, row, column) = sum;
        }
    return product;
}

// The reference leads into the stack itself. After a push it still names the slot below the new
// top, and a later load or multiply into that slot shows through it, so a reader that needs the
// old value has to copy it.
const Matrix4& topMatrix(MatrixMode mode) { return topOf(record(), mode); }

int stackDepth(MatrixMode mode) { return record().depth[index(mode)]; }

long matrixStackFaults() { return faults.load(std::memory_order_relaxed); }

void matrixMode(MatrixMode mode) { record().mode = mode; }

MatrixMode currentMatrixMode() { return record().mode; }

void pushMatrix() {
    MatrixStacks& stacks = record();
    const MatrixMode mode = stacks.mode;
    const int depth = stacks.depth[index(mode)];
    // With two projection matrices, the first push goes from depth 1 to 2 and the second is
    // refused here. Without the test the copy below would write past the array.
    if (depth == capacityOf(mode)) {
        fault("push on a full stack", mode);
        return;
    }
    // The top is copied up and stays what it was.
    stackOf(stacks, mode)[depth] = stackOf(stacks, mode)[depth - 1];
    stacks.depth[index(mode)] = depth + 1;
}

void popMatrix() {
    MatrixStacks& stacks = record();
    const int depth = stacks.depth[index(stacks.mode)];
    if (depth == 1) {
        fault("pop of the last matrix", stacks.mode);
        return;
    }
    // The matrix underneath is already in its slot, so setTop assigns it to itself and the smaller
    // depth does the work: from depth 3, slot 1 becomes the top.
    setTop(stacks, depth - 1, stackOf(stacks, stacks.mode)[depth - 2]);
}

void loadIdentity() { loadMatrix(identityMatrix); }

void loadMatrix(const Matrix4& matrix) {
    MatrixStacks& stacks = record();
    setTop(stacks, stacks.depth[index(stacks.mode)], matrix);
}

void multiplyMatrix(const Matrix4& matrix) { compose(matrix); }

void translate(double x, double y, double z) {
    Matrix4 t = identityMatrix;
    at(t, 0, 3) = x;
    at(t, 1, 3) = y;
    at(t, 2, 3) = z;
    compose(t);
}

void rotate(double angleDegrees, double x, double y, double z) {
    // An axis off the coordinate axes whose length is at most 1e-4 has no direction, as the
    // driver's turn took it; one along a coordinate axis always has one.
    const bool alongCoordinateAxis = (x == 0) + (y == 0) + (z == 0) == 2;
    // (0, 0, 1e-6) has two zero components and goes on as (0, 0, 1); (1e-6, 1e-6, 0) has one and
    // ends here.
    if (!alongCoordinateAxis && std::sqrt(x * x + y * y + z * z) <= 1e-4) return;
    const Vector3 axis = normalised({x, y, z});
    // Reached by an axis so long that its squares overflow: (1e200, 0, 0) gets an infinite length
    // and is divided down to zero.
    if (axis.x == 0 && axis.y == 0 && axis.z == 0) return;
    const double radians = radiansOf(angleDegrees);
    const double c = std::cos(radians), s = std::sin(radians), turned = 1 - c;
    const double u[3] = {axis.x, axis.y, axis.z};
    // u u^T (1 - c) + c I + s [u]x, with [u]x the matrix of the cross product u x v.
    const double crossing[3][3] = {{0, -u[2], u[1]}, {u[2], 0, -u[0]}, {-u[1], u[0], 0}};
    Matrix4 r = identityMatrix;
    // For 90 degrees about z, c is nearly 0 and s is 1, so element (1, 0) becomes 1 and (0, 1)
    // becomes -1: the x axis turns onto the y axis.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            at(r, row, column) = u[row] * u[column] * turned + (row == column ? c : 0) + s * crossing[row][column];
    compose(r);
}

void scale(double x, double y, double z) {
    Matrix4 s = identityMatrix;
    at(s, 0, 0) = x;
    at(s, 1, 1) = y;
    at(s, 2, 2) = z;
    compose(s);
}

void ortho(double left, double right, double bottom, double top, double nearPlane, double farPlane) {
    // Each of these pairs is a divisor below. Swapped planes pass and mirror the axis.
    if (left == right || bottom == top || nearPlane == farPlane) {
        fault("a parallel projection of a flat view volume", record().mode);
        return;
    }
    Matrix4 p = identityMatrix;
    // With left 0 and right 800 the factor is 0.0025 and the offset -1, so x = 0 lands on -1 and x
    // = 800 on 1.
    at(p, 0, 0) = 2 / (right - left);
    at(p, 1, 1) = 2 / (top - bottom);
    // Negative because the eye looks along -z: z = -nearPlane comes out as -1 and z = -farPlane as
    // 1.
    at(p, 2, 2) = -2 / (farPlane - nearPlane);
    at(p, 0, 3) = -(right + left) / (right - left);
    at(p, 1, 3) = -(top + bottom) / (top - bottom);
    at(p, 2, 3) = -(farPlane + nearPlane) / (farPlane - nearPlane);
    compose(p);
}

void frustum(double left, double right, double bottom, double top, double nearPlane, double farPlane) {
    if (left == right || bottom == top || nearPlane <= 0 || farPlane <= 0 || nearPlane == farPlane) {
        fault("a perspective of a flat view volume or one with a plane at or behind the eye", record().mode);
        return;
    }
    // Starts from zeros, not the identity, because element (3, 3) has to be 0 for w to depend on z
    // alone.
    Matrix4 p{};
    at(p, 0, 0) = 2 * nearPlane / (right - left);
    at(p, 1, 1) = 2 * nearPlane / (top - bottom);
    at(p, 0, 2) = (right + left) / (right - left);
    at(p, 1, 2) = (top + bottom) / (top - bottom);
    at(p, 2, 2) = -(farPlane + nearPlane) / (farPlane - nearPlane);
    // Makes w equal to -z, the distance in front of the eye. Dividing by it is what makes distant
    // things smaller.
    at(p, 3, 2) = -1;
    // With planes at 1 and 3, this is -3 and element (2, 2) is -2: z = -1 gives -1 over w 1, and z
    // = -3 gives 3 over w 3, so depth runs from -1 to 1.
    at(p, 2, 3) = -2 * farPlane * nearPlane / (farPlane - nearPlane);
    compose(p);
}

void perspective(double fovYDegrees, double aspect, double nearPlane, double farPlane) {
    const double halfAngle = radiansOf(fovYDegrees / 2);
    const double sine = std::sin(halfAngle);
    if (sine == 0 || aspect == 0 || nearPlane == farPlane) {
        fault("a perspective with no view angle, no width or no depth", record().mode);
        return;
    }
    // A view angle of 90 degrees has a half angle of 45 and a cotangent of 1; an aspect of 2 then
    // halves the x factor to 0.5.
    const double cotangent = std::cos(halfAngle) / sine;
    Matrix4 p{};
    at(p, 0, 0) = cotangent / aspect;
    at(p, 1, 1) = cotangent;
    at(p, 2, 2) = -(farPlane + nearPlane) / (farPlane - nearPlane);
    at(p, 3, 2) = -1;
    at(p, 2, 3) = -2 * nearPlane * farPlane / (farPlane - nearPlane);
    compose(p);
}

void lookAt(double eyeX, double eyeY, double eyeZ, double centreX, double centreY, double centreZ, double upX,
            double upY, double upZ) {
    // The centre must differ from the eye, and the given up must not be parallel to the line of
    // sight, or the cross product for `side` is zero.
    const Vector3 forward = normalised({centreX - eyeX, centreY - eyeY, centreZ - eyeZ});
    const Vector3 side = normalised(cross(forward, {upX, upY, upZ}));
    // Made anew so that it stands square to both others even when the given up leans. Both factors
    // are perpendicular and of unit length, so it needs no normalising.
    const Vector3 up = cross(side, forward);
    // Rows side, up and -forward turn the world into the camera's axes; the eye moves to the origin.
    Matrix4 view = identityMatrix;
    const Vector3 rows[3] = {side, up, {-forward.x, -forward.y, -forward.z}};
    for (int row = 0; row < 3; ++row) {
        at(view, row, 0) = rows[row].x;
        at(view, row, 1) = rows[row].y;
        at(view, row, 2) = rows[row].z;
        // An eye at (0, 0, 5) looking at the origin has the third row (0, 0, 1) and gets -5 here,
        // which puts the origin at z = -5, in front of the camera.
        at(view, row, 3) = -(rows[row].x * eyeX + rows[row].y * eyeY + rows[row].z * eyeZ);
    }
    compose(view);
}

}  // namespace gfx
