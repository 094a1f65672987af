/*
 * Copies the top of a driver matrix stack into one slot per mode on each thread, so a returned
 * reference changes at that thread's next call for the same mode.
 */
#include "platform/display/driver_matrices.h"

#include <GL/gl.h>

#include "platform/display/gl_entry_points.h"

namespace gfx {

const Matrix4& topMatrix(MatrixMode mode) {
    thread_local Matrix4 matrices[3];
    Matrix4& matrix = matrices[static_cast<int>(mode)];
    switch (mode) {
        case MatrixMode::modelView: glGetDoublev(GL_MODELVIEW_MATRIX, matrix.m); break;
        case MatrixMode::projection: glGetDoublev(GL_PROJECTION_MATRIX, matrix.m); break;
        case MatrixMode::texture: {
            // The texture matrix of unit 0, whichever unit is active.
            GLint active = GL_TEXTURE0;
            // With unit 2 active, unit 0 is selected for the read and unit 2 again afterwards, so
            // the caller's active unit is kept.
            glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
            if (active != GL_TEXTURE0) ext::glActiveTexture(GL_TEXTURE0);
            glGetDoublev(GL_TEXTURE_MATRIX, matrix.m);
            if (active != GL_TEXTURE0) ext::glActiveTexture(static_cast<GLenum>(active));
            break;
        }
    }
    return matrix;
}

}  // namespace gfx
