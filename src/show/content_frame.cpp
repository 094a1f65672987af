// The frame of the scene content: the schedule of blocks, the opening state with the star
// sprites, the mesh placement defaults and the closing, then the dust field.

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <numbers>

#include "effects/dust_field.h"
#include "show/content_blocks.h"
#include "show/main_scene.h"
#include "show/scene_timeline.h"
#include "toolkit/render_context.h"
#include "toolkit/shader_effects.h"
#include "toolkit/textures.h"

namespace {

constexpr int driftingStarCount = 500;   // only the first half of the star table is used
constexpr int pulsingStarStart = 400;    // the last hundred of them pulse

}  // namespace

void driftStars(MainScene& scene) {
    const double drift = 0.3 * scene.frameStep;
    for (int i = 0; i < driftingStarCount; ++i) {
        Vec3Record& position = scene.starPositions[i];
        position = add(position, scale(scene.starSpeeds[i], drift));
        if (position.x > 2) position.x -= 4;
    }
}

void drawOpeningStars(RenderContext& context, MainScene& scene) {
    const double s = scene.sceneTime;
    glClearColor(0, 0, 0, 0);
    glPushMatrix();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_DEPTH_TEST);

    glPushMatrix();
    bindTexture(context, scene.indexBase + 10);
    glLoadIdentity();
    gluLookAt(0, 0, 2.1, 0, 0, 0, 0, 1, 0);
    disableProfiles(context);
    glEnable(GL_TEXTURE_2D);
    driftStars(scene);
    // Every sprite stretches into a streak around S = 2.17 and is back by S = 6.33.
    const double t = timeline::clamp(0.24 * (s + 2), 0, 2);
    const double stretch = 0.07 * std::pow(std::sin(t * std::numbers::pi / 2), 12);
    glBegin(GL_QUADS);
    for (int i = 0; i < driftingStarCount; ++i) {
        glColor3d(1, 1, 1);
        double h = 0.02;
        if (i >= pulsingStarStart) {
            // A negative w gives a negative height: the sprite is drawn flipped.
            const double w = 1.015 * std::sin(0.025132741228718346 * i + s);
            h = 0.03 * std::pow(w, 19) + 0.02;
        }
        emitQuadVertices(scene.starPositions[i], h + stretch, h);
    }
    glEnd();
    glPopMatrix();

    glDisable(GL_BLEND);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
}

void setMeshPlacementDefaults(RenderContext& context, MainScene& scene) {
    context.drawFraction = 1.0f;
    glShadeModel(GL_FLAT);
    context.meshAxis = makeVec3(-0.2, -1.0, 0);
    context.meshAngle = scene.sceneTime > scene.cueTimes[1] ? 0 : 83 * scene.phase;
}

void MainScene::drawContent(RenderContext& context) {
    MainScene& scene = *this;
    drawOpeningStars(context, scene);        // 1
    setMeshPlacementDefaults(context, scene);   // 2
    drawTwirlFirst(context, scene);          // 3
    drawTwirlSpikes(context, scene);         // 4
    drawSphereShells(context, scene);        // 5
    drawOrangeRings(context, scene);         // 6
    drawTangle(context, scene);              // 7
    drawFaces(context, scene);               // 8
    drawGreenStreaks(context, scene);        // 9
    drawTwirlSecond(context, scene);         // 10
    drawStrands(context, scene);             // 11

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    beginLightBlocks(context, scene);
    drawRays(context, scene);                // 12
    drawSparks(context, scene);              // 13
    drawBlueSpirals(context, scene);         // 14
    drawRedSpirals(context, scene);          // 15
    drawSun(context, scene);                 // 16
    glPopAttrib();

    drawStarFlight(context, scene);          // 17
    drawTwirlThird(context, scene);          // 18: mesh part,
    drawVines(context, scene);               //     vines,
    drawLateLights(context, scene);          //     light lines and closing flare

    // The title cards rely on texturing being on.
    glEnable(GL_TEXTURE_2D);
    disableProfiles(context);
    glEnable(GL_CULL_FACE);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_DEPTH_TEST);
    drawTitleCards(context, scene);          // 19
    drawOpeningImages(context, scene);       // 20
    glPopAttrib();

    const DustFrame dustFrame{scene.sceneTime, scene.phase, scene.frameStep, scene.indexBase + 10};
    drawDustField(context, scene.dust, dustFrame);   // 21
}
