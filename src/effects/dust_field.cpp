#include "effects/dust_field.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "toolkit/random.h"
#include "toolkit/render_context.h"
#include "toolkit/shader_effects.h"
#include "toolkit/textures.h"

namespace {

constexpr unsigned int angleDriftSeed = 30200;
constexpr unsigned int chaosGameSeed = 50001;
constexpr int glowEvery = 88;

// Angles drift forward before S = 200 and backwards, slower, after it.
double driftDirection(double sceneTime) { return sceneTime < 200 ? 1 : -0.3; }

// Each map is a fresh rotation scaled by the field's rate and size; only its 3 x 3 block is
// used. Building from a fresh matrix keeps the scaled elements outside the block from growing
// from frame to frame.
void buildMaps(DustField& field) {
    for (int m = 0; m < 3; ++m) {
        const double* a = field.angles + 6 * m;
        Matrix4 rotation;
        setRotation(rotation, a[0], a[1], a[2]);
        Matrix4 map = scaleMatrix(rotation, field.rate);
        map = scaleMatrix(map, 1 / field.scale);
        map = scaleMatrix(map, 0.79);
        field.matrices[m] = scaleMatrix(map, 1.0);

        // The z component takes the third rotation angle.
        Vec3Record shift = makeVec3(std::cos(a[3]) * std::sin(a[5]), std::cos(a[3]) * std::sin(a[4]),
                                    -std::cos(a[5]) * std::cos(a[2]));
        shift = scale(shift, field.rate);
        shift = scale(shift, 1 / field.scale);
        field.vectors[m] = scale(shift, 1.7);
    }
}

}  // namespace

void initDustField(DustField& field) {
    field.count = 35000;
    field.scale = 1.0 / 90;
    field.rate = 0.7;
    for (double& angle : field.angles) angle = randomUnit() * 3.141;
}

void driftDustAngles(DustField& field, double frameStep, double sceneTime) {
    const double rate = frameStep * driftDirection(sceneTime) * 0.35;
    seedRandom(angleDriftSeed);
    for (double& angle : field.angles) angle += (2 * randomUnit() - 1) * rate;
}

void drawDustField(RenderContext& context, DustField& field, const DustFrame& frame) {
    const double s = frame.sceneTime;
    const double phase = frame.phase;

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushMatrix();
    glPushMatrix();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(75, 1, context.nearPlane, context.farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    disableProfiles(context);
    resetFlatState();

    if (s < 200) gluLookAt(2.6 * std::sin(1.2 * phase), -6, 2.6 * std::cos(1.2 * phase), 0, 0, 0, 0, 1, 0);
    else gluLookAt(2.6 * std::sin(-0.5 * phase), -2, 2.6 * std::cos(-0.6 * phase), 0, 0, 0, 0.3, 1, 0);

    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glColor3d(1, 1, 1);
    glDisable(GL_CULL_FACE);

    driftDustAngles(field, frame.frameStep, s);
    buildMaps(field);

    bindTexture(context, frame.glowTexture);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_TEXTURE_2D);

    const double tint = dustTint(s);
    const int points = dustPointCount(field.count, dustAmount(s));
    seedRandom(chaosGameSeed);
    Vec3Record p = makeVec3(0, 0, 0);
    for (int i = 1; i <= points; ++i) {
        const int k = dustMapIndex(randomUnit());
        p = add(rotateVector(field.matrices[k], scale(p, field.scale)), field.vectors[k]);
        glColor3d(0.18 * k + 0.3 * tint + 0.08, 0.65, 0.29 - 0.1 * tint);
        const double qx = 1.3 * (0.04 * p.x);
        const double qy = 1.3 * (0.04 * p.y + 3);
        const double qz = 1.3 * (0.04 * p.z);
        glBegin(GL_POINTS);
        glVertex3d(qx, qy, qz);
        glEnd();
        if (i % glowEvery == 0) {
            glEnable(GL_TEXTURE_2D);
            glPushMatrix();
            glTranslated(qx, qy, qz);
            glColor3d((0.05 * k + 0.08) * 0.15, 0.02, 0.026);
            drawFacingQuad(0.9, 0.9);
            glPopMatrix();
            glDisable(GL_TEXTURE_2D);
        }
    }

    glPopMatrix();
    glPopMatrix();
    glPopAttrib();
}
