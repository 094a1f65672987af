// The mesh blocks of the content one at a time, in process on the real driver with the real
// meshes: each is drawn through the show's two-pass render at scene times inside and outside
// its window, over a grey picture, and must change the picture inside its window and leave it
// untouched outside. Then the GL state and mesh placement each block hands to the next.

#include <algorithm>
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assets/mesh_model.h"
#include "platform/display/matrix_stack.h"
#include "show/content_blocks.h"
#include "show/main_scene.h"
#include "show/scene_slots.h"
#include "support/block_pictures.h"
#include "toolkit/random.h"
#include "toolkit/render_context.h"
#include "toolkit/shader_effects.h"
#include "toolkit/textures.h"

namespace {

using namespace blockpictures;

// Mesh slots with nothing loaded in any of them.
std::unique_ptr<MeshSceneFile[]> emptyMeshSlots() { return std::make_unique<MeshSceneFile[]>(meshSlotCount); }

// The mesh blocks draw with the sphere programs.
std::vector<unsigned char> renderContent(const std::function<void(RenderContext&)>& content) {
    return renderOverGrey(slots::sphereProgram, content);
}

// The sun block records the camera the star flight looks through; it runs in the light
// blocks' state.
void recordSunCamera(RenderContext& c, const MainScene& scene) {
    beginLightBlocks(c);
    drawSun(c, scene);
}

std::vector<BlockCase> blockCases() {
    return {
        {"twirl, first appearance",
         [](RenderContext& c, MainScene& s) {
             setMeshPlacementDefaults(c, s);
             drawTwirlFirst(c, s);
         },
         {75.3, 90, 105.9}, {50, 75.2, 106.1, 130}},
        // The spikes start growing at cue 2, vertex 35 first.
        {"twirl spikes",
         [](RenderContext& c, MainScene& s) {
             setMeshPlacementDefaults(c, s);
             drawTwirlFirst(c, s);   // binds the programs the spikes are drawn with
             clearToGrey();
             drawTwirlSpikes(c, s);
         },
         {88.5, 95, 105.9}, {80, 87.9, 106.1, 130}},
        // A twirl file that failed to load leaves its slot empty: no spikes and no crash.
        {"twirl spikes, empty mesh slot",
         [](RenderContext& c, MainScene& s) {
             std::unique_ptr<MeshSceneFile[]> loaded = std::exchange(c.meshSlots, emptyMeshSlots());
             drawTwirlSpikes(c, s);
             c.meshSlots = std::move(loaded);
         },
         {}, {95, 105}},
        // Seen from in front, so that the window's opening edge shows; the shells part after
        // S = 60 and have left the view well before cue 1.
        {"sphere shells",
         [](RenderContext& c, MainScene& s) {
             setMeshPlacementDefaults(c, s);
             drawSphereShells(c, s);
         },
         {7.1, 30, 60}, {-3, 6.9, 75.3, 100}, true},
        // With nothing drawn, only the pass's state is left behind.
        {"twirl, second appearance",
         [](RenderContext& c, MainScene& s) {
             setMeshPlacementDefaults(c, s);
             drawTwirlSecond(c, s);
         },
         {}, {100, 106.1, 150, 200}},
        {"star flight",
         [](RenderContext& c, MainScene& s) {
             recordSunCamera(c, s);
             clearToGrey();
             drawStarFlight(c, s);
         },
         {146.5, 148, 152}, {139, 139.04, 144.9, 166, 180}},
        {"twirl, third appearance", [](RenderContext& c, MainScene& s) { drawTwirlThird(c, s); }, {},
         {150, 162.1, 180, 230}},
    };
}

class MeshBlocks : public BlockPictureTest {};

TEST_F(MeshBlocks, EachDrawsInsideItsWindowAndNowhereElse) {
    for (const BlockCase& block : blockCases())
        expectChangesOnlyInsideWindow(block, slots::sphereProgram, 200, 0, "mesh_block_");
}

}  // namespace

namespace {

struct Placement {
    double scale, angle, offsetLength;
    float drawFraction;
    bool withoutDepth;
};

Placement placementNow() {
    const RenderContext& c = context();
    return {c.meshScale.x, c.meshAngle, std::abs(c.meshOffset.x) + std::abs(c.meshOffset.y) + std::abs(c.meshOffset.z),
            c.drawFraction, c.drawWithoutDepth};
}

// Whatever a block does not set stays as this, so a missing reset shows.
void scramblePlacement() {
    context().meshScale = makeVec3(2, 2, 2);
    context().meshAngle = 17;
    context().meshOffset = makeVec3(1, 2, 3);
    context().drawFraction = 0.5f;
    context().drawWithoutDepth = true;
}

}  // namespace

// Texturing and lighting are inputs of the programs, kept by the pipeline-state layer alone.
bool isProgramInput(GLenum capability) { return capability == GL_TEXTURE_2D || capability == GL_LIGHTING; }

bool isOn(GLenum capability) {
    if (capability == GL_TEXTURE_2D) return gfx::currentState().texturing;
    if (capability == GL_LIGHTING) return gfx::currentState().lighting;
    return glIsEnabled(capability) == GL_TRUE;
}

// What each mesh block leaves for the next, whether or not it drew, starting from the opposite
// of what must follow.
TEST_F(MeshBlocks, HandOverStateAndPlacement) {
    MainScene& scene = *sharedScene();
    struct Expect {
        GLenum capability;
        bool enabled;
    };
    struct Case {
        const char* name;
        double s;
        void (*draw)(RenderContext&, const MainScene&);
        std::vector<Expect> state;
        Placement placement;   // angle < 0: not checked; an untouched offset stays at 1 + 2 + 3
    };
    const std::vector<Expect> forRings = {
        {GL_BLEND, true}, {GL_TEXTURE_2D, true}, {GL_DEPTH_TEST, true}, {GL_CULL_FACE, false}};
    const std::vector<Expect> afterStars = {{GL_DEPTH_TEST, false}, {GL_CULL_FACE, true}};
    // The shells are followed by the state the rings are drawn in.
    const auto shellsForRings = [](RenderContext& c, const MainScene& s) {
        drawSphereShells(c, s);
        beginRingBlocks(c);
    };
    const Case cases[] = {
        {"sphere shells, drawing", 30, shellsForRings, forRings, {1, 0, 0, 1, true}},
        {"sphere shells, idle", 100, shellsForRings, forRings, {1, 0, 0, 1, true}},
        {"star flight, drawing", 150, drawStarFlight, afterStars, {1, 0, 0, 1, false}},
        {"star flight, idle", 100, drawStarFlight, afterStars, {1, 0, 0, 1, false}},
        // The pass without triangles leaves lighting on for the strands.
        {"twirl, second appearance", 107, drawTwirlSecond, {{GL_LIGHTING, true}}, {2, 0, 6, 0, true}},
        {"twirl, third appearance", 170, drawTwirlThird, {{GL_LIGHTING, true}}, {2, 0, 6, 0, true}},
        {"twirl spikes", 100, drawTwirlSpikes, {}, {2, -1, 6, 0.5f, true}},
    };
    for (const Case& c : cases) {
        moveSceneTo(scene, c.s);
        GLint depthBefore = 0, depthAfter = 0;
        GLboolean depthWrites = GL_TRUE;
        GLint boundTexture = 0, shadeModel = 0;
        GLfloat colour[4] = {};
        gfx::Matrix4 textureMatrix{};
        std::vector<bool> enabled;
        renderContent([&](RenderContext& rc) {
            for (const Expect& e : c.state) {
                if (isProgramInput(e.capability)) continue;
                if (e.enabled) glDisable(e.capability);
                else glEnable(e.capability);
            }
            glDepthMask(GL_TRUE);
            seedRandom(77);
            scramblePlacement();
            gfx::adoptDriverState();   // the opposite state, set behind the layer
            // Texturing and lighting live in the layer's record only.
            for (const Expect& e : c.state) {
                if (e.capability == GL_TEXTURE_2D) gfx::setTexturing(!e.enabled);
                if (e.capability == GL_LIGHTING) gfx::setLighting(!e.enabled);
            }
            gfx::setFlatShading(false);
            depthBefore = gfx::stackDepth(gfx::MatrixMode::modelView);
            c.draw(rc, scene);
            depthAfter = gfx::stackDepth(gfx::MatrixMode::modelView);
            glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
            shadeModel = gfx::currentState().flatShading ? GL_FLAT : GL_SMOOTH;
            std::copy_n(gfx::currentColour(), 4, colour);
            textureMatrix = gfx::topMatrix(gfx::MatrixMode::texture);
            for (const Expect& e : c.state) enabled.push_back(isOn(e.capability));
        });
        EXPECT_EQ(depthAfter, depthBefore) << c.name << ": the modelview stack";
        for (size_t i = 0; i < c.state.size(); ++i)
            EXPECT_EQ(enabled[i], c.state[i].enabled) << c.name << ": capability 0x" << std::hex << c.state[i].capability;
        const Placement p = placementNow();
        EXPECT_EQ(p.scale, c.placement.scale) << c.name;
        if (c.placement.angle >= 0) {
            EXPECT_EQ(p.angle, c.placement.angle) << c.name;
        }
        EXPECT_EQ(p.offsetLength, c.placement.offsetLength) << c.name;
        EXPECT_EQ(p.drawFraction, c.placement.drawFraction) << c.name;
        EXPECT_EQ(p.withoutDepth, c.placement.withoutDepth) << c.name;

        if (c.draw == +shellsForRings) {
            // The rings and the tangle draw in this state.
            EXPECT_EQ(depthWrites, GL_FALSE) << c.name;
            EXPECT_EQ(randomState(), 1u) << c.name;
            EXPECT_EQ(static_cast<unsigned>(boundTexture), resolveTexture(context(), slots::gradientTexture)) << c.name;
            EXPECT_EQ(shadeModel, GL_FLAT) << c.name;
            EXPECT_NEAR(colour[0], 0.4, 1e-6);
            EXPECT_NEAR(colour[1], 0.6, 1e-6);
            EXPECT_NEAR(colour[2], 0.4, 1e-6);
            for (int k = 0; k < 16; ++k) EXPECT_EQ(textureMatrix.m[k], k % 5 == 0 ? 1.0 : 0.0) << c.name;
        }
    }
}
