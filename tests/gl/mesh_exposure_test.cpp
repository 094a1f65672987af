// How bright the mesh scenes come out in the scene image itself, before the composition: the
// frame adds the image two to three times over (the slices, the glows, the fluid layer), so lit
// surfaces must sit well below white there and only highlights may reach it. Each case draws
// its blocks over black through the show's camera pass, in process on the real driver with
// the real meshes and shaders.

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "show/content_blocks.h"
#include "show/main_scene.h"
#include "show/scene_slots.h"
#include "support/block_pictures.h"
#include "support/scratch_folder.h"
#include "toolkit/render_context.h"

namespace {

using namespace blockpictures;

// The camera pass over black, so that everything lit is the meshes'.
std::vector<unsigned char> renderOverBlack(int programSlot, const std::function<void(RenderContext&)>& content) {
    return renderPass(programSlot, [&](RenderContext& c) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        content(c);
    });
}

struct Exposure {
    long covered = 0;       // pixels the meshes drew
    double meanLevel = 0;   // their mean brightest channel, 0..1
    double white = 0;       // the share of them with a channel at white
};

Exposure exposureOf(const std::vector<unsigned char>& rgba) {
    Exposure e;
    long white = 0;
    double sum = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const int level = std::max({rgba[i], rgba[i + 1], rgba[i + 2]});
        if (level <= 4) continue;
        ++e.covered;
        sum += level / 255.0;
        white += level >= 250;
    }
    if (e.covered > 0) {
        e.meanLevel = sum / static_cast<double>(e.covered);
        e.white = static_cast<double>(white) / static_cast<double>(e.covered);
    }
    return e;
}

class MeshExposure : public BlockPictureTest {};

TEST_F(MeshExposure, LitMeshesStayBelowWhiteInTheSceneImage) {
    MainScene& scene = *sharedScene();
    struct Case {
        const char* name;
        double s;
        void (*draw)(RenderContext&, MainScene&);
        bool facingOrigin;   // the shells are seen from (0, 0, 6), where both fill the view
    };
    const Case cases[] = {
        {"sphere shells", 50,
         [](RenderContext& c, MainScene& s) {
             setMeshPlacementDefaults(c, s);
             drawSphereShells(c, s);
         },
         true},
        {"twirl and spikes", 95,
         [](RenderContext& c, MainScene& s) {
             setMeshPlacementDefaults(c, s);
             drawTwirlFirst(c, s);
             drawTwirlSpikes(c, s);
         },
         false},
        // The strands are tubes shaded by the programs the twirl's second pass leaves bound.
        {"strands", 107,
         [](RenderContext& c, MainScene& s) {
             setMeshPlacementDefaults(c, s);
             drawTwirlSecond(c, s);
             drawStrands(c, s);
         },
         false},
    };
    for (const Case& c : cases) {
        moveSceneTo(scene, c.s);
        if (c.facingOrigin) lookFromFront();
        const Exposure e =
            exposureOf(renderOverBlack(slots::sphereProgram, [&](RenderContext& rc) { c.draw(rc, scene); }));
        gltest::writePng(testsupport::scratchPath("mesh_exposure_" + std::string(c.name) + ".png").string(), pictureSide,
                         pictureSide);
        std::printf("%s at S = %g: %ld pixels, mean level %.3f, %.1f%% white\n", c.name, c.s, e.covered, e.meanLevel,
                    100 * e.white);
        EXPECT_GT(e.covered, 2000) << c.name;
        EXPECT_LT(e.meanLevel, 0.5) << c.name;
        EXPECT_LT(e.white, 0.05) << c.name;
    }
}

}  // namespace
