// The frame of the scene content: the schedule of blocks and the states set up between them,
// the opening state with the star sprites, the mesh placement defaults and the closing, then
// the dust field.

#include <GL/gl.h>

#include <cmath>
#include <numbers>

#include "effects/dust_field.h"
#include "platform/display/draw.h"
#include "platform/display/matrix_stack.h"
#include "platform/display/pipeline_state.h"
#include "show/content_blocks.h"
#include "show/main_scene.h"
#include "show/scene_slots.h"
#include "show/scene_timeline.h"
#include "toolkit/frame_profile.h"
#include "toolkit/random.h"
#include "toolkit/render_context.h"
#include "toolkit/shader_effects.h"
#include "toolkit/textures.h"

namespace {

constexpr int driftingStarCount = 500;   // only the first half of the star table is used
constexpr int pulsingStarStart = 400;    // the last hundred of them pulse

void resetTextureMatrix() {
    gfx::pushMatrix();
    gfx::matrixMode(gfx::MatrixMode::texture);
    gfx::loadIdentity();
    gfx::matrixMode(gfx::MatrixMode::modelView);
    gfx::popMatrix();
}

// The whole states the blocks draw in; the blocks change single parts of them only for a draw
// of their own.
// Block 1: the star sprites added over the cleared picture, no depth.
constexpr gfx::PipelineState openingStarsState{.blend = true, .blendSource = GL_ONE, .blendDestination = GL_ONE,
                                               .depthWrite = true, .cullBackFaces = true, .texturing = true,
                                               .flatShading = true};
// Blocks 6 and 7: added, depth tested but not written, flat fixed-function.
constexpr gfx::PipelineState ringBlocksState{.blend = true, .blendSource = GL_ONE, .blendDestination = GL_ONE,
                                             .depthTest = true, .depthWrite = false, .texturing = true,
                                             .flatShading = true};
// Blocks 8 and 9: added without depth.
constexpr gfx::PipelineState faceBlocksState{.blend = true, .blendSource = GL_ONE, .blendDestination = GL_ONE,
                                             .depthWrite = false, .texturing = true, .flatShading = true};
// Blocks 10 and 11: opaque, depth tested and written.
constexpr gfx::PipelineState strandBlocksState{.blendSource = GL_ONE, .blendDestination = GL_ONE, .depthTest = true,
                                               .depthWrite = true, .texturing = true, .flatShading = true};
// Blocks 12 to 16: added, depth tested but not written, untextured.
constexpr gfx::PipelineState lightBlocksState{.blend = true, .blendSource = GL_ONE, .blendDestination = GL_ONE,
                                              .depthTest = true, .depthWrite = false, .flatShading = true};
// Blocks 19 and 20: textured, without depth, back faces culled (each block sets its blending).
constexpr gfx::PipelineState imageBlocksState{.blendSource = GL_ONE, .blendDestination = GL_ONE,
                                              .cullBackFaces = true, .texturing = true, .flatShading = true};

// Undoes the placement the mesh blocks worked with, including the spin from
// setMeshPlacementDefaults. meshAxis is left as it is.
void resetPlacement(RenderContext& context) {
    context.meshScale = makeVec3(1, 1, 1);
    context.meshAngle = 0;
    context.drawFraction = 1.0f;
    context.meshOffset = makeVec3(0, 0, 0);
}

}  // namespace

// Unlike the reseeded shapes, the stars keep their positions in the scene and move on by
// frameStep, so this must run once per frame. A star that passes x = 2 re-enters 4 units to the
// left: 2.1 becomes -1.9.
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
    gfx::pushMatrix();
    gfx::matrixMode(gfx::MatrixMode::texture);
    gfx::loadIdentity();
    gfx::matrixMode(gfx::MatrixMode::modelView);
    gfx::popMatrix();
    gfx::applyState(openingStarsState);

    gfx::pushMatrix();
    bindTexture(context, slots::blobTexture);
    gfx::loadIdentity();
    gfx::lookAt(0, 0, 2.1, 0, 0, 0, 0, 1, 0);
    disableProfiles(context);
    driftStars(scene);
    // Every sprite stretches into a streak around S = 2.17 and is back by S = 6.33.
    const double t = timeline::clamp(0.24 * (s + 2), 0, 2);
    const double stretch = 0.07 * std::pow(std::sin(t * std::numbers::pi / 2), 12);
    gfx::begin(gfx::Primitive::quads);
    for (int i = 0; i < driftingStarCount; ++i) {
        gfx::setColour(1, 1, 1);
        double h = 0.02;
        if (i >= pulsingStarStart) {
            // A negative w gives a negative height: the sprite is drawn flipped.
            const double w = 1.015 * std::sin(0.025132741228718346 * i + s);
            h = 0.03 * std::pow(w, 19) + 0.02;
        }
        emitQuadVertices(scene.starPositions[i], h + stretch, h);
    }
    gfx::end();
    gfx::popMatrix();

    gfx::setBlend(false);
    glClear(GL_DEPTH_BUFFER_BIT);
    gfx::setCullBackFaces(false);
}

void setMeshPlacementDefaults(RenderContext& context, const MainScene& scene) {
    context.drawFraction = 1.0f;
    gfx::setFlatShading(true);
    context.meshAxis = makeVec3(-0.2, -1.0, 0);
    context.meshAngle = scene.sceneTime > timeline::cueTimes[1] ? 0 : 83 * scene.phase;
}

void beginRingBlocks(RenderContext& context) {
    resetPlacement(context);
    gfx::applyState(ringBlocksState);
    disableProfiles(context);
    resetTextureMatrix();
    gfx::setColour(0.4, 0.6, 0.4);
    bindTexture(context, slots::gradientTexture);
    seedRandom(1);
}

void beginFaceBlocks() { gfx::applyState(faceBlocksState); }

void beginStrandBlocks(RenderContext& context) {
    gfx::applyState(strandBlocksState);
    enableProfiles(context);
    seedRandom(2);
}

void beginLightBlocks(RenderContext& context) {
    gfx::applyState(lightBlocksState);
    gfx::setColour(1.0f, 1.0f, 1.0f, 1.0f);
    disableProfiles(context);
    seedRandom(1);
    bindTexture(context, slots::blobTexture);
}

void beginImageBlocks(RenderContext& context) {
    gfx::applyState(imageBlocksState);
    disableProfiles(context);
}

namespace {

// Draws one block under a profile scope of its name.
template <typename Block>
void timedBlock(const char* name, RenderContext& context, MainScene& scene, Block block) {
    // The scope lives until the function returns, so the measured time covers the whole block
    // call.
    const profile::Scope scope(name);
    block(context, scene);
}

}  // namespace

namespace {

// The colour, normal and texture coordinate the strands' last vertex leaves current: the
// blocks after the light blocks draw parts of their primitives with them, so they are carried
// over blocks 12 to 16, which set their own.
struct CurrentVertex {
    GLfloat colour[4];
    GLfloat normal[3];
    GLfloat texCoord[4];
};

CurrentVertex currentVertex() {
    CurrentVertex v;
    std::copy_n(gfx::currentColour(), 4, v.colour);
    std::copy_n(gfx::currentNormal(), 3, v.normal);
    std::copy_n(gfx::currentTexCoord(), 4, v.texCoord);
    return v;
}

void setCurrentVertex(const CurrentVertex& v) {
    gfx::setColour(v.colour[0], v.colour[1], v.colour[2], v.colour[3]);
    gfx::setNormal(v.normal[0], v.normal[1], v.normal[2]);
    gfx::setTexCoord(v.texCoord[0], v.texCoord[1], v.texCoord[2], v.texCoord[3]);
}

}  // namespace

void MainScene::drawContent(RenderContext& context) {
    MainScene& scene = *this;
    // The dust's cloud is computed while the blocks before it are drawn.
    const DustFrame dustFrame{scene.sceneTime, scene.phase, scene.frameStep, slots::blobTexture};
    startDustField(scene.dust, dustFrame);

    timedBlock("opening stars", context, scene, drawOpeningStars);      // 1
    setMeshPlacementDefaults(context, scene);                            // 2
    timedBlock("twirl first", context, scene, drawTwirlFirst);          // 3
    timedBlock("twirl spikes", context, scene, drawTwirlSpikes);        // 4
    timedBlock("sphere shells", context, scene, drawSphereShells);      // 5

    beginRingBlocks(context);
    timedBlock("orange rings", context, scene, drawOrangeRings);        // 6
    timedBlock("tangle", context, scene, drawTangle);                   // 7

    beginFaceBlocks();
    timedBlock("faces", context, scene, drawFaces);                     // 8
    timedBlock("green streaks", context, scene, drawGreenStreaks);      // 9

    beginStrandBlocks(context);
    timedBlock("twirl second", context, scene, drawTwirlSecond);        // 10
    timedBlock("strands", context, scene, drawStrands);                 // 11

    const CurrentVertex afterStrands = currentVertex();
    beginLightBlocks(context);
    timedBlock("rays", context, scene, drawRays);                       // 12
    timedBlock("sparks", context, scene, drawSparks);                   // 13
    timedBlock("blue spirals", context, scene, drawBlueSpirals);        // 14
    timedBlock("red spirals", context, scene, drawRedSpirals);          // 15
    timedBlock("sun", context, scene, drawSun);                         // 16
    setCurrentVertex(afterStrands);

    timedBlock("star flight", context, scene, drawStarFlight);          // 17
    timedBlock("twirl third", context, scene, drawTwirlThird);          // 18: mesh part,
    timedBlock("vines", context, scene, drawVines);                     //     vines,
    timedBlock("late lights", context, scene, drawLateLights);          //     light lines and closing flare

    beginImageBlocks(context);
    timedBlock("title cards", context, scene, drawTitleCards);          // 19
    timedBlock("opening images", context, scene, drawOpeningImages);    // 20

    drawDustField(context, scene.dust, dustFrame);   // 21
}
