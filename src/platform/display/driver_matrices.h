#pragma once
// The matrices a draw is transformed with, read from the driver's matrix stacks. Stands where
// the program's own matrix stack will stand, with the same read interface, until the drawing
// code moves onto that stack.

namespace gfx {

enum class MatrixMode { modelView, projection, texture };

struct Matrix4 {
    double m[16];   // column-major, as GL takes matrices
};

// The top of that stack in the current context (the texture matrix of texture unit 0).
const Matrix4& topMatrix(MatrixMode mode);

}  // namespace gfx
