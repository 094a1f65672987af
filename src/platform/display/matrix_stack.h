#pragma once
// The show's matrix stacks, kept by the layer in double precision: model-view, projection and
// texture, one set per target (render_target.h: the window's and the offscreen target's each
// keep their own, as they keep their pipeline-state record). The operations act on the stack
// the current mode picks and compose as the driver's do: every one of them multiplies the top
// on the right. The driver never holds these matrices: readers take `topMatrix`, and every
// draw hands the tops to its program.
//
// The stacks hold at most the depths every driver guarantees (32 model-view matrices, 2
// projection and 2 texture matrices). A push on a full stack, a pop of the last matrix or a
// projection without a shape is a fault of the program: it is said on stderr, counted
// (matrixStackFaults) and otherwise ignored, as the driver ignores such a call.

namespace gfx {

enum class MatrixMode { modelView, projection, texture };

struct Matrix4 {
    double m[16];   // column-major, as GL takes matrices: element (row, column) at m[column * 4 + row]
};

inline constexpr Matrix4 identityMatrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

inline constexpr int modelViewStackDepth = 32;
inline constexpr int projectionStackDepth = 2;
inline constexpr int textureStackDepth = 2;

// One target's stacks: fixed arrays, so no operation allocates. A new record is the state of
// a new target: every stack one identity matrix deep, model-view the current mode.
struct MatrixStacks {
    Matrix4 modelView[modelViewStackDepth] = {identityMatrix};
    Matrix4 projection[projectionStackDepth] = {identityMatrix};
    Matrix4 texture[textureStackDepth] = {identityMatrix};
    int depth[3] = {1, 1, 1};   // by MatrixMode
    MatrixMode mode = MatrixMode::modelView;
};

// Top of that stack in the current target (the context current on this thread).
const Matrix4& topMatrix(MatrixMode mode);

// How many matrices that stack holds now (1 when nothing is pushed).
int stackDepth(MatrixMode mode);

// Faults (see above) since the program started, on every target.
long matrixStackFaults();

// The stack the operations below act on.
void matrixMode(MatrixMode mode);
MatrixMode currentMatrixMode();

void pushMatrix();
void popMatrix();

void loadIdentity();
void loadMatrix(const Matrix4& matrix);
void multiplyMatrix(const Matrix4& matrix);

void translate(double x, double y, double z);
// A turn of `angleDegrees` about the axis (x, y, z), counter-clockwise looking down the axis
// towards the origin; an axis of no length, or off the coordinate axes and at most 1e-4 long,
// turns nothing (as the driver's turn).
void rotate(double angleDegrees, double x, double y, double z);
void scale(double x, double y, double z);

// Parallel and perspective projections of the view volume given by its planes.
void ortho(double left, double right, double bottom, double top, double nearPlane, double farPlane);
void frustum(double left, double right, double bottom, double top, double nearPlane, double farPlane);
// A symmetric perspective: vertical view angle in degrees, width over height, the near and far
// planes' distances.
void perspective(double fovYDegrees, double aspect, double nearPlane, double farPlane);
// A camera at the eye looking at the centre, with `up` giving the upward direction.
void lookAt(double eyeX, double eyeY, double eyeZ, double centreX, double centreY, double centreZ, double upX,
            double upY, double upZ);

// a * b, for the readers that compose the stacks' matrices themselves.
Matrix4 multiplied(const Matrix4& a, const Matrix4& b);

}  // namespace gfx
