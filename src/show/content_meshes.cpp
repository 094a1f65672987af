// The mesh scenes of the content: the twirl mesh's three appearances and its spikes, the
// sphere shells and the star mesh flight. The mesh display applies the render context's
// placement members to every object it draws; each block sets them before its pass and leaves
// scale 1, angle 0 and position 0 behind (after the shells, beginRingBlocks resets them).

#include <GL/gl.h>

#include "assets/mesh_model.h"
#include "platform/display/pipeline_state.h"
#include "show/content_blocks.h"
#include "show/main_scene.h"
#include "show/mesh_content_math.h"
#include "show/scene_slots.h"
#include "show/scene_timeline.h"
#include "toolkit/mesh_display.h"
#include "toolkit/render_context.h"
#include "toolkit/render_passes.h"
#include "toolkit/shader_effects.h"
#include "toolkit/spline_path.h"
#include "toolkit/vertex_batch.h"

namespace {

using namespace slots;

// The twirl mesh through the sphere's programs, both textures the blob.
void drawTwirl(RenderContext& context, const CameraView& eye, const CameraView& light) {
    drawProjectedMesh(context, twirlMesh, blobTexture, blobTexture, sphereProgram, eye, light, 0);
}

Vec3Record toRecord(const Vec3& v) { return makeVec3(v.x, v.y, v.z); }

// Blocks 3 and 5: the meshes through their programs, opaque, without depth test.
constexpr gfx::PipelineState meshBlockState{.blendSource = GL_ONE, .blendDestination = GL_ONE, .depthWrite = true,
                                            .texturing = true, .flatShading = true};
// Block 4: the tubes, depth tested, in the lit state the twirl pass draws in.
constexpr gfx::PipelineState spikesState{.blendSource = GL_ONE, .blendDestination = GL_ONE, .depthTest = true,
                                         .depthWrite = true, .texturing = true, .flatShading = true,
                                         .lighting = true};
// Block 17: the star meshes without depth (the mesh display blends them itself).
constexpr gfx::PipelineState starFlightState{.blendSource = GL_ONE, .blendDestination = GL_ONE, .depthWrite = true,
                                             .texturing = true, .flatShading = true};
// Block 18, mesh part: back faces culled, no depth test.
constexpr gfx::PipelineState lateTwirlState{.blendSource = GL_ONE, .blendDestination = GL_ONE, .depthWrite = true,
                                            .cullBackFaces = true, .texturing = true, .flatShading = true};

}  // namespace

void drawTwirlFirst(RenderContext& context, const MainScene& scene) {
    const double s = scene.sceneTime;
    if (!(s > timeline::cueTimes[0] && s < timeline::cueTimes[2])) return;
    gfx::applyState(meshBlockState);
    drawTwirl(context, cameraView(context), lightView(context));
}

void drawTwirlSpikes(RenderContext& context, const MainScene& scene) {
    const double s = scene.sceneTime;
    if (!(s > timeline::cueTimes[1] && s < timeline::cueTimes[2])) return;
    gfx::applyState(spikesState);
    // The tubes are drawn with the programs the twirl pass left bound.
    enableProfiles(context);
    const MeshSceneFile& mesh = context.meshSlots[twirlMesh];
    if (mesh.objectCount() == 0) return;   // a mesh that failed to load grows nothing
    Matrix4 placement;
    computeObjectMatrix(context, twirlMesh, 0, 0, placement);
    const MeshObject& object = mesh.object(0);
    const int spikes = content::spikeCount(object.vertexCount());
    VertexBatch batch;
    for (int j = 0; j < spikes; ++j) {
        const int v = content::spikeVertex(j);
        const double length = content::spikeLength(s, v);
        const Vec3Record base = transformPoint(placement, toRecord(*object.position(v)));
        const Vec3Record normal = toRecord(*object.normal(v));
        SplinePath spike;
        for (int t = 0; t <= 4; ++t) {
            const double f = t / 3.0;
            addPoint(spike, add(base, scale(normal, f * length)), makeVec3((1 - f) * (1 - f) * 0.11, 0, 0));
        }
        drawTube(spike, context.cameraUp, 0, 3, 4, 5, batch);
    }
}

bool sphereShellsShown(double sceneTime) { return sceneTime > 7 && sceneTime < timeline::cueTimes[0]; }

void drawSphereShells(RenderContext& context, const MainScene& scene) {
    const double s = scene.sceneTime, phi = scene.phase;
    const bool shown = sphereShellsShown(s);
    const double y = content::shellOffset(s);
    const CameraView camera = cameraView(context), light = lightView(context);

    context.drawFraction = 1.0f;
    gfx::applyState(meshBlockState);
    context.meshScale = makeVec3(1, 1, 1);
    context.meshAxis = makeVec3(0.3, -0.4, 0.2);
    context.meshAngle = 0;
    gfx::setCullBackFaces(true);
    context.meshOffset = makeVec3(0, y, 0);
    if (shown) drawProjectedMesh(context, sphereMesh, blobTexture, blobTexture, sphereProgram, camera, light, 0);

    // A smaller shell turning the other way, textured with the live fluid, added on top.
    gfx::setBlend(true);
    gfx::setDepthTest(false);
    gfx::setBlendFunction(GL_ONE, GL_ONE);
    gfx::setCullBackFaces(true);
    context.meshScale = makeVec3(0.7, 0.7, 0.7);
    context.meshAxis = makeVec3(0.3, 0.4, -0.2);
    context.meshAngle = 63 * phi;
    context.drawFraction = 1.0f;
    context.meshOffset = makeVec3(0, -y, 0);
    if (shown) drawProjectedMesh(context, sphereMesh, fluidTexture, fluidTexture, sphereProgram, camera, light, 0);
}

void drawTwirlSecond(RenderContext& context, const MainScene& scene) {
    // No triangles: the pass is drawn for the lighting, texturing and blending it leaves,
    // which the strands are drawn in.
    context.drawFraction = 0.0f;
    context.meshAngle = 0;
    context.meshAxis = makeVec3(-0.2, -1, 0);
    if (scene.sceneTime > timeline::cueTimes[2]) drawTwirl(context, cameraView(context), lightView(context));
    enableProfiles(context);
}

void drawStarFlight(RenderContext& context, const MainScene& scene) {
    const double s = scene.sceneTime, phi = scene.phase;
    gfx::applyState(starFlightState);
    context.meshOffset = makeVec3(0, 0, 0);
    // The mesh display blends the stars over the picture without depth.
    context.drawWithoutDepth = true;
    context.meshAngle = 5 * phi;
    context.meshScale = makeVec3(3, 3, 3);
    context.drawFraction = 1.0f;
    if (content::starFlightVisible(s)) {
        const double size = content::flyingStarScale(s);
        // The scene image still holds the previous frame's picture.
        const int picture = sceneImageTexture;
        for (int k = 1; k <= content::flyingStarCount; ++k) {
            context.meshScale = makeVec3(size, size, size);
            context.meshAxis = makeVec3(1, 0.3, -0.5);
            context.meshAngle = content::flyingStarAngle(k, s);
            context.meshOffset = content::flyingStarPosition(k, s);
            drawProjectedMesh(context, starMesh, picture, picture, starProgram, MainScene::flareCamera,
                              MainScene::flareCamera, 0);
        }
    }
    context.meshScale = makeVec3(1, 1, 1);
    context.meshAngle = 0;
    // The early twirl passes place their mesh from the position left here.
    context.meshOffset = makeVec3(0, 0, 0);
    context.drawWithoutDepth = false;
    gfx::setCullBackFaces(true);
}

void drawTwirlThird(RenderContext& context, const MainScene& scene) {
    const double s = scene.sceneTime;
    if (!(s > 162)) return;
    gfx::applyState(lateTwirlState);
    // As in the second appearance, only the pass's GL state remains.
    context.drawFraction = 0.0f;
    context.meshAxis = makeVec3(-0.2, -1, 0);
    context.meshAngle = 0;
    const CameraView view = content::lateTwirlView(s);
    drawTwirl(context, view, view);
}
