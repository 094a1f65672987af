// The mesh display on the real driver: partial draws, the state drawMesh leaves, samplers
// untouched without the texture flags, the placement matrix, placement through the projection
// programs, and material textures chosen by loadMesh.

#include <GL/gl.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/mesh_model.h"
#include "assets/mesh_preparation.h"
#include "gl_fixture.h"
#include "platform/display/matrix_stack.h"
#include "support/scratch_folder.h"
#include "support/writer3ds.h"
#include "toolkit/geometry.h"
#include "toolkit/mesh_display.h"
#include "toolkit/render_context.h"
#include "toolkit/render_passes.h"
#include "toolkit/shader_effects.h"
#include "toolkit/textures.h"
#include "support/shared_render_context.h"

namespace {

RenderContext& context() { return renderContext(); }

constexpr int stripSlot = 990;
constexpr int quadSlot = 991;
constexpr int fixtureSlot = 992;
constexpr int untouchedPair = 700;    // a program pair whose samplers are never fetched
// A pair takes two slots, the vertex program in the first and the fragment program in the one
// after it, so the next free number here would be 712.
constexpr int projectionPair = 710;

// A slot emptied and filled with the given objects, prepared as a load would.
MeshSceneFile& fillSlot(int slot, std::vector<MeshObject> objects) {
    // Tests share these slots, quadSlot among them, so nodes and texture numbers of an earlier
    // scene are cleared before the new objects go in. prepareScene comes last because it works on
    // the finished object list; callers can then use nodes[0] of a scene with one object.
    MeshSceneFile& scene = context().meshSlots[slot];
    scene.reset();
    scene.nodes.clear();
    scene.frameCount = 0;
    scene.textureNumbers.clear();
    scene.objects = std::move(objects);
    prepareScene(scene);
    return scene;
}

// Gives every triangle three vertices of its own, with no sharing: triangle k uses 3k, 3k + 1 and
// 3k + 2. The indices are 16 bits wide, which limits an object to 21845 triangles.
MeshObject objectWithTriangles(const std::vector<std::array<Vec3, 3>>& triangles) {
    MeshObject object;
    object.resizeVertices(triangles.size() * 3);
    for (std::size_t k = 0; k < triangles.size(); ++k) {
        MeshFace face;
        face.a = static_cast<std::uint16_t>(3 * k);
        face.b = static_cast<std::uint16_t>(3 * k + 1);
        face.c = static_cast<std::uint16_t>(3 * k + 2);
        for (int corner = 0; corner < 3; ++corner) object.positions[3 * k + corner] = triangles[k][corner];
        object.faces.push_back(face);
    }
    object.triangles.resize(object.faces.size());
    return object;
}

// 101 thin triangles side by side, 7 pixels apart, in window pixels.
constexpr int stripTriangles = 101;
// Triangle k covers x from 20 + 7k to 26 + 7k, leaving a gap of one pixel before the next; the
// last one ends at 726. The order from left to right is the order of the faces, so a partial draw
// lights the left end.
MeshSceneFile& makeStrip() {
    std::vector<std::array<Vec3, 3>> triangles;
    for (int k = 0; k < stripTriangles; ++k) {
        const float x = 20.0f + 7.0f * k;
        triangles.push_back({Vec3{x, 100, 0}, Vec3{x + 6, 100, 0}, Vec3{x, 200, 0}});
    }
    return fillSlot(stripSlot, {objectWithTriangles(triangles)});
}

// Counts triangles by one sample each, in a row near their base. At y = 110 a triangle is still
// about 5.4 pixels wide, so the pixel two to the right of its left edge lies well inside it.
int litStripTriangles() {
    const std::vector<unsigned char> row = gltest::readPixels(0, 110, gltest::windowWidth, 1);
    int lit = 0;
    for (int k = 0; k < stripTriangles; ++k) {
        const int x = 22 + 7 * k;
        // Four bytes per pixel; the first is red.
        if (row[4 * x] > 128) ++lit;
    }
    return lit;
}

// Makes one unit one window pixel, with the origin at the lower left, and ends in modelview mode
// with the identity on top.
void pixelSpace() {
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::loadIdentity();
    gfx::ortho(0, gltest::windowWidth, 0, gltest::windowHeight, -1, 1);
    gfx::matrixMode(gfx::MatrixMode::modelView);
    gfx::loadIdentity();
}

// Fetches parameters of the vertex program only. The fragment program's samplers stay unfetched,
// so a non-null sampler entry later shows that a draw asked for it. Both profiles are off again at
// the end.
void createPair(int slot) {
    RenderContext& rc = context();
    createShaderContext(rc);
    createVertexProgram(rc, "cgeffects/vertex_projection_anisotropic_normal", slot);
    createFragmentProgram(rc, "cgeffects/fragment_projection_anisotropic_untextured", slot + 1);
    fetchParameter(rc, slot, 5, "ModelViewProj");
    fetchParameter(rc, slot, 6, "ModelViewLightProj");
    fetchParameter(rc, slot, 14, "ModelViewObject");
    loadVertexProgram(rc, slot);
    loadFragmentProgram(rc, slot + 1);
    disableFragmentProfile(rc);
    disableVertexProfile(rc);
}

// Placement lives in the shared render context and would carry over into whatever draws next.
// These values leave a mesh where it is: no offset, no turn, scale 1, all triangles, with the
// depth test.
void resetPlacement() {
    RenderContext& rc = context();
    rc.meshOffset = makeVec3(0, 0, 0);
    rc.meshAngle = 0;
    rc.meshAxis = makeVec3(0, 0, 0);
    rc.meshScale = makeVec3(1, 1, 1);
    rc.drawFraction = 1.0f;
    rc.drawWithoutDepth = false;
}

class MeshDisplay : public gltest::GlTest {
protected:
    // The placement is reset before each test as well as after it, so values left by other users
    // of the shared context do not matter.
    void SetUp() override {
        gltest::GlTest::SetUp();
        resetPlacement();
    }
    void TearDown() override { resetPlacement(); }
};

}  // namespace

TEST_F(MeshDisplay, DrawFractionDrawsTheFirstTrianglesOnly) {
    makeStrip();
    struct Case {
        // Share of the 303 indices of the strip, cut to a whole number: 0.01 gives 3.03, so 3
        // indices and one triangle.
        float fraction;
        int lit;
    };
    // 0.5 of 101 triangles sends 151 indices: 50 whole triangles.
    const Case cases[] = {{1.0f, 101}, {0.5f, 50}, {0.0f, 0}, {0.01f, 1}};
    const double phase = 0.0;
    for (const Case& c : cases) {
        // The second and third fractions draw fewer triangles than the one before them, so pixels
        // left over from the previous pass would spoil the count.
        gltest::resetState();
        pixelSpace();
        context().drawFraction = c.fraction;
        drawMesh(context(), stripSlot, 0, phase, 0, 0, untouchedPair);
        EXPECT_EQ(litStripTriangles(), c.lit) << "fraction " << c.fraction;
        if (c.fraction == 0.5f) gltest::writePng(testsupport::scratchPath("mesh_strip_half.png").string(), 800, 600);
    }
}

TEST_F(MeshDisplay, WithoutTextureFlagsNoSamplerIsTouched) {
    createPair(untouchedPair);
    makeStrip();
    RenderContext& rc = context();
    // A texture of the test's own serves as a marker: if the draw bound anything else, the binding
    // read back would differ.
    GLuint bound = 0;
    glGenTextures(1, &bound);
    glBindTexture(GL_TEXTURE_2D, bound);
    pixelSpace();
    const double phase = 0.25;
    // Texture numbers 11 and 12 are passed without a flag that asks for textures, so they must
    // have no effect.
    drawMesh(rc, stripSlot, meshDrawLit, phase, 11, 12, untouchedPair);
    // The entries belong to the fragment program in the second slot of the pair. This holds only
    // while no test draws this pair with texture flags, as the context outlives a single test.
    for (int parameter : {7, 8, 9}) EXPECT_EQ(rc.parameters[untouchedPair + 1][parameter], nullptr) << parameter;
    GLint stillBound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &stillBound);
    EXPECT_EQ(static_cast<GLuint>(stillBound), bound);
    EXPECT_FALSE(gfx::currentState().texturing);
    // Lighting stays on for the caller to restore; the texture matrix is reset.
    EXPECT_TRUE(gfx::currentState().lighting);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    const gfx::Matrix4& texture = gfx::topMatrix(gfx::MatrixMode::texture);
    // Elements 0, 5, 10 and 15 are the diagonal, hence k % 5.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(texture.m[k], k % 5 == 0 ? 1.0 : 0.0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The second draw has neither the lit flag nor the depth test: blending comes on instead, and
    // lighting stays off as it was set just before.
    rc.drawWithoutDepth = true;
    gfx::setLighting(false);
    drawMesh(rc, stripSlot, 0, phase, 0, 0, untouchedPair);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(gfx::currentState().lighting);
    // The draw leaves blending on, so the test turns it off itself. Deleting the marker texture
    // also unbinds it.
    glDisable(GL_BLEND);
    glDeleteTextures(1, &bound);
}

TEST_F(MeshDisplay, ObjectMatrixIsThePlacementInRowOrder) {
    // An object without geometry is enough, since only the matrix is computed and nothing is
    // drawn.
    MeshSceneFile& scene = fillSlot(quadSlot, {MeshObject{}});
    scene.nodes[0].positionFrames[0] = Vec3{1, 0, 0};
    RenderContext& rc = context();
    rc.meshOffset = makeVec3(1, 2, 3);
    rc.meshAngle = 90;
    rc.meshAxis = makeVec3(0, 0, 1);
    rc.meshScale = makeVec3(2, 7, 7);   // only x counts

    gfx::matrixMode(gfx::MatrixMode::modelView);
    // A marker on the modelview stack: if it leaked into the result, the point below would come
    // out at (6, 10, 8) instead of (1, 5, 3).
    gfx::translate(5, 5, 5);
    Matrix4 m;
    computeObjectMatrix(rc, quadSlot, 0, 0.0, m);
    // (1, 0, 0) scaled to (2, 0, 0), moved to (3, 0, 0), turned to (0, 3, 0), offset to (1, 5, 3).
    const Vec3Record p = transformPoint(m, makeVec3(1, 0, 0));
    EXPECT_NEAR(p.x, 1, 1e-6);
    EXPECT_NEAR(p.y, 5, 1e-6);
    EXPECT_NEAR(p.z, 3, 1e-6);
    // Elements 3, 7 and 11 hold the translation, unlike the gfx matrices, which keep it in 12 to
    // 14. It is where the object's origin goes: moved to (1, 0, 0), turned to (0, 1, 0), offset to
    // (1, 3, 3).
    EXPECT_NEAR(m.m[3], 1, 1e-6);
    EXPECT_NEAR(m.m[7], 3, 1e-6);
    EXPECT_NEAR(m.m[11], 3, 1e-6);
    EXPECT_NEAR(m.m[15], 1, 1e-6);
    // The modelview matrix is as before and the texture matrix back to the identity.
    EXPECT_EQ(gfx::topMatrix(gfx::MatrixMode::modelView).m[12], 5.0);
    EXPECT_EQ(gfx::topMatrix(gfx::MatrixMode::texture).m[12], 0.0);
    EXPECT_EQ(gfx::topMatrix(gfx::MatrixMode::texture).m[0], 1.0);
}

TEST_F(MeshDisplay, ProgramsPlaceTheObjectWhereThePlacementPutsIt) {
    createPair(projectionPair);
    RenderContext& rc = context();
    // A unit quad in the xy plane around the origin, seen from +z through an orthographic
    // camera 8 x 6 units wide.
    const std::vector<std::array<Vec3, 3>> quad = {{Vec3{-0.5f, -0.5f, 0}, Vec3{0.5f, -0.5f, 0}, Vec3{0.5f, 0.5f, 0}},
                                                   {Vec3{-0.5f, -0.5f, 0}, Vec3{0.5f, 0.5f, 0}, Vec3{-0.5f, 0.5f, 0}}};
    MeshSceneFile& scene = fillSlot(quadSlot, {objectWithTriangles(quad)});
    // One texture coordinate for all corners, in the middle of the texture.
    for (Vec2& uv : scene.objects[0].texCoords) uv = Vec2{0.5f, 0.5f};

    const int whiteIndex = 85900;
    createRenderTexture(rc, whiteIndex, 4, 4);
    const std::vector<unsigned char> white(4 * 4 * 3, 255);
    uploadRgbTexture(resolveTexture(rc, whiteIndex), 4, 4, white.data());

    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::loadIdentity();
    // 8 by 6 units on 800 by 600 pixels make 100 pixels per unit, so the offset (2, 1, 0) moves
    // the quad's centre from pixel (400, 300) to (600, 400).
    gfx::ortho(-4, 4, -3, 3, -10, 10);
    gfx::matrixMode(gfx::MatrixMode::modelView);
    rc.meshOffset = makeVec3(2, 1, 0);
    const CameraView camera{makeVec3(0, 0, 5), makeVec3(0, 0, 0), makeVec3(0, 1, 0)};
    const CameraView light{makeVec3(0, 0, 8), makeVec3(0, 0, 0), makeVec3(0, 1, 0)};
    drawProjectedMesh(rc, quadSlot, whiteIndex, whiteIndex, projectionPair, camera, light, 0.0);
    gltest::writePng(testsupport::scratchPath("mesh_projected_quad.png").string(), 800, 600);

    // The quad spans x 1.5..2.5, y 0.5..1.5: pixels 550..650 across, 350..450 up.
    const gltest::Rgba centre = gltest::pixelAt(600, 400);
    // Asks only for a clearly lit pixel; the exact shade depends on the programs' lighting.
    EXPECT_GT(centre.r + centre.g + centre.b, 30);
    // The quad would cover this pixel if the offset never reached the programs.
    const gltest::Rgba origin = gltest::pixelAt(400, 300);
    EXPECT_EQ(origin.r + origin.g + origin.b, 0);
    // Ten pixels beyond the right edge, which catches a quad drawn too large.
    const gltest::Rgba outside = gltest::pixelAt(660, 400);
    EXPECT_EQ(outside.r + outside.g + outside.b, 0);
    EXPECT_NE(rc.parameters[projectionPair + 1][7], nullptr);   // "decal" was fetched for flag 2
}

namespace {

// A 4 x 4 JPEG of one colour.
bool writeJpeg(const std::string& path, unsigned char r, unsigned char g, unsigned char b) {
    std::vector<unsigned char> rgb;
    for (int k = 0; k < 16; ++k) rgb.insert(rgb.end(), {r, g, b});
    tjhandle encoder = tjInitCompress();
    // With a null pointer and size 0, TurboJPEG allocates the output buffer itself, which is why
    // tjFree has to release it.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const bool ok = tjCompress2(encoder, rgb.data(), 4, 0, 4, TJPF_RGB, &jpeg, &size, TJSAMP_444, 95, 0) == 0;
    tjDestroy(encoder);
    // Nothing is written when the compression failed. The bytes are copied into the vector before
    // the buffer is freed.
    const bool written = ok && writer3ds::writeFile(path, std::vector<std::uint8_t>(jpeg, jpeg + size));
    tjFree(jpeg);
    return written;
}

}  // namespace

TEST_F(MeshDisplay, LoadMeshScalesAndLoadsEachNamedTextureOnce) {
    // The loaders read "meshes/..." from the working directory: give them a folder of our own.
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path folder = testsupport::scratchPath("mesh_display_textures");
    std::filesystem::create_directories(folder / "meshes");
    ASSERT_TRUE(writeJpeg((folder / "meshes/ROCK.JPG").string(), 200, 0, 0));
    ASSERT_TRUE(writeJpeg((folder / "meshes/ROCKBUMP.JPG").string(), 128, 128, 128));
    ASSERT_TRUE(writeJpeg((folder / "meshes/GLASSBLEND.JPG").string(), 0, 0, 200));
    ASSERT_TRUE(writeJpeg((folder / "meshes/alphaGLASSBLEND.JPG").string(), 0, 128, 0));

    writer3ds::Scene s;
    // The first two materials share a picture, the third has a picture with an alpha companion and
    // no bump map, and the last has its extension in lower case.
    s.materials = {{"rock", {1, 0, 0}, "ROCK.JPG", "ROCKBUMP.JPG"},
                   {"rock2", {1, 0, 0}, "ROCK.JPG", ""},
                   {"glass", {0, 0, 1}, "GLASSBLEND.JPG", ""},
                   {"lower", {0, 1, 0}, "paint.jpg", "ROCKBUMP.JPG"}};
    const char* names[] = {"a", "b", "c", "d"};
    for (int k = 0; k < 4; ++k) {
        writer3ds::Mesh m = writer3ds::cube(names[k]);
        // Puts face 0 of cube k in material k, so each object brings in exactly one material.
        m.groups = {{s.materials[k].name, {0}}};
        s.meshes.push_back(m);
    }
    writer3ds::addPlainNodes(s);
    ASSERT_TRUE(writer3ds::writeFile((folder / "scene.3ds").string(), writer3ds::writeScene(s).bytes));

    std::filesystem::current_path(folder);
    RenderContext& rc = context();
    ASSERT_TRUE(loadMesh(rc, fixtureSlot, 2.5, "scene.3ds"));
    // The working directory belongs to the whole process, so it goes back before the checks below,
    // which may end the test early.
    std::filesystem::current_path(previous);

    const MeshSceneFile& scene = rc.meshSlots[fixtureSlot];
    ASSERT_EQ(scene.objectCount(), 4);
    float largest = 0;
    // The scale of 2.5 given to loadMesh shows up as the largest x of the first cube.
    for (const Vec3& p : scene.object(0).positions) largest = std::max(largest, p.x);
    EXPECT_FLOAT_EQ(largest, 2.5f);
    // Groups naming the same file share the first one's texture number.
    EXPECT_EQ(scene.textureNumbers, (std::vector<std::int32_t>{0, 0, 2, 3}));
    // The GL texture behind a texture number of this slot, or with the offset its normal map; 0
    // means that nothing was loaded there.
    auto name = [&](int textureNumber, int offset = 0) {
        return resolveTexture(rc, meshTextureIndex(fixtureSlot, textureNumber) + offset);
    };
    EXPECT_NE(name(0), 0u);
    EXPECT_NE(name(0, meshNormalMapOffset), 0u);
    // The second object uses number 0 as well, so number 1 stays empty and the third object still
    // gets 2: a number follows the position of its group and is not closed up.
    EXPECT_EQ(name(1), 0u);
    EXPECT_NE(name(2), 0u);
    EXPECT_EQ(name(2, meshNormalMapOffset), 0u);
    EXPECT_EQ(name(3), 0u);   // without the upper-case "JPG" neither the texture nor its bump map
    EXPECT_EQ(name(3, meshNormalMapOffset), 0u);

    // The "BLEND" texture carries the alpha of its companion file.
    glBindTexture(GL_TEXTURE_2D, name(2));
    GLint alphaBits = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alphaBits);
    // Alpha bits in level 0 show that the texture was stored with an alpha channel, which the JPEG
    // alone cannot supply.
    EXPECT_GT(alphaBits, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}
