/*
 * Blends one randomly shifted and turned grain billboard over the picture already drawn, then
 * restores the caller's attributes and matrix.
 */
#include "show/film_grain.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "show/scene_timeline.h"
#include "toolkit/geometry.h"
#include "toolkit/random.h"
#include "toolkit/texture_loaders.h"
#include "toolkit/textures.h"

void drawFilmGrain(RenderContext& context, double alpha, double sizeOffset) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushMatrix();
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    bindTexture(context, filmTextureIndex);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4d(1, 1, 1, timeline::clamp(alpha, 0, 1));
    glLoadIdentity();
    // Separate statements fix the order of the draws, so equal seeds repeat the same grain.
    const double r1 = randomUnit();
    const double r2 = randomUnit();
    const double x = 0.1 * (r1 - 0.5);
    const double y = 0.1 * (r2 - 0.5);
    // Eye and target share the offset, within 0.05 either way, so the view slides without tilting.
    gluLookAt(x, y, 3.2, x, y, 0, 0, 1, 0);
    const double r3 = randomUnit();
    drawTiledBillboard(360 * r3, 3.5 + sizeOffset, 3.5 + sizeOffset);
    glPopMatrix();
    glPopAttrib();
}
