#include "show/content_shapes.h"

#include <GL/gl.h>

#include "toolkit/random.h"

namespace content {

SplinePath pathFor(int points) {
    SplinePath path;
    path.points.reserve(points);
    path.channel2.reserve(points);
    path.channel3.reserve(points);
    return path;
}

void drawTumblingSpeck(double sceneTime, double size) {
    glScaled(size, size, size);
    const double r1 = randomUnit(), r2 = randomUnit(), r3 = randomUnit(), r4 = randomUnit();
    glRotated(160 * sceneTime * (r4 + 1), r3 - 0.5, r2 - 0.5, r1 - 0.5);
    glBegin(GL_QUADS);
    glVertex3d(-1, 0, -1);
    glVertex3d(1, 0, -1);
    glVertex3d(1, 0, 1);
    glVertex3d(-1, 0, 1);
    glEnd();
}

}  // namespace content
