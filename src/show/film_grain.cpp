#include "show/film_grain.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "show/scene_timeline.h"
#include "toolkit/geometry.h"
#include "toolkit/random.h"
#include "toolkit/texture_loaders.h"
#include "toolkit/textures.h"
#include "platform/display/pipeline_state.h"

void drawFilmGrain(RenderContext& context, double alpha, double sizeOffset) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushMatrix();
    gfx::setLighting(false);
    gfx::setTexturing(true);
    bindTexture(context, filmTextureIndex);
    gfx::setBlend(true);
    gfx::setDepthTest(false);
    gfx::setBlendFunction(GL_SRC_ALPHA, GL_ONE);
    glColor4d(1, 1, 1, timeline::clamp(alpha, 0, 1));
    glLoadIdentity();
    const double r1 = randomUnit();
    const double r2 = randomUnit();
    const double x = 0.1 * (r1 - 0.5);
    const double y = 0.1 * (r2 - 0.5);
    gluLookAt(x, y, 3.2, x, y, 0, 0, 1, 0);
    const double r3 = randomUnit();
    drawTiledBillboard(360 * r3, 3.5 + sizeOffset, 3.5 + sizeOffset);
    glPopMatrix();
    glPopAttrib();
    gfx::adoptDriverState();
}
