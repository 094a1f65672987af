// The meshes read back through lib3ds and through the show's own reader with their objects,
// materials and maps; every picture a material names exists; and the keyframer puts every
// object back where the file's vertices are.

#include <gtest/gtest.h>

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "assets/mesh_model.h"

namespace fs = std::filesystem;

namespace {

// Reads each mesh file from the build directory through lib3ds, as an independent view, and
// through MeshSceneFile, and checks both against one table of expected object names. The
// structural tests walk lib3ds's linked lists and the scene's indexed objects separately. The last
// test joins the two: node placement comes from the scene and the expected world vertices from
// lib3ds. The tests share only constants and open their own handles, so they can run in any order,
// but the mesh files must exist beforehand.
const fs::path meshDir = fs::path(ZENTHAR_BUILD_DIR) / "meshes";

struct MeshFile {
    const char* file;
    // The reader test compares these names by index, so their order matters there; the lib3ds test
    // compares them as a set.
    std::vector<std::string> objects;   // in file order
};

const MeshFile meshFiles[] = {
    {"sphere5.3ds", {"Shell"}},
    {"twirly.3ds", {"Twirl", "Core"}},
    {"smallstar.3ds", {"Star"}},
};

// Lets unique_ptr release the C library's file. A failed load gives a null handle, for which
// unique_ptr does not run the deleter, so the tests can simply assert on the handle.
struct Lib3dsFileCloser {
    void operator()(Lib3dsFile* f) const { lib3ds_file_free(f); }
};
using Lib3dsHandle = std::unique_ptr<Lib3dsFile, Lib3dsFileCloser>;

Lib3dsHandle openWithLib3ds(const char* file) { return Lib3dsHandle(lib3ds_file_load((meshDir / file).c_str())); }

// A template because position and rotation tracks have different key types that are both linked
// through next. An empty track, a null list, counts as 0.
template <typename Key>
int countKeys(Key* k) {
    int n = 0;
    for (; k; k = k->next) ++n;
    return n;
}

// glRotate's matrix applied to a point: angle in radians about an axis (normalised here).
Vec3 rotateAbout(const Vec4& r, const Vec3& p) {
    const double len = std::sqrt(double(r.x) * r.x + double(r.y) * r.y + double(r.z) * r.z);
    // A zero axis has no direction and dividing by its length would give NaN, so the point stays
    // where it is.
    if (len < 1e-12) return p;
    const double x = r.x / len, y = r.y / len, z = r.z / len, c = std::cos(r.w), s = std::sin(r.w);
    // Rodrigues' formula, with d the point's component along the axis. A quarter turn about (0, 0,
    // 1) takes (1, 0, 0) to (0, 1, 0): d and c are 0, s is 1, and only the cross product's y term
    // is left.
    const double d = x * p.x + y * p.y + z * p.z;
    return {float(p.x * c + (y * p.z - z * p.y) * s + x * d * (1 - c)), float(p.y * c + (z * p.x - x * p.z) * s + y * d * (1 - c)),
            float(p.z * c + (x * p.y - y * p.x) * s + z * d * (1 - c))};
}

}  // namespace

TEST(AssetMeshes, Lib3dsReadsObjectsMaterialsMapsAndNodes) {
    for (const MeshFile& m : meshFiles) {
        SCOPED_TRACE(m.file);
        const Lib3dsHandle file = openWithLib3ds(m.file);
        ASSERT_TRUE(file);
        std::set<std::string> objectNames;
        for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
            SCOPED_TRACE(mesh->name);
            objectNames.insert(mesh->name);
            EXPECT_GT(mesh->faces, 0u);
            EXPECT_EQ(mesh->texels, mesh->points) << "one mapping coordinate per vertex";

            // Exactly one material group, and its material is textured.
            std::set<std::string> groups, smoothing;
            // Each word is a face's smoothing bit mask. Two different values are the least that
            // can put a border between faces.
            std::set<uint32_t> words;
            for (uint32_t f = 0; f < mesh->faces; ++f) {
                groups.insert(mesh->faceL[f].material);
                words.insert(mesh->faceL[f].smoothing);
            }
            // Has to stop the test on failure, because the material lookup below dereferences
            // groups.begin().
            ASSERT_EQ(groups.size(), 1u);
            EXPECT_GE(words.size(), 2u) << "smoothing groups must split some edges";
            Lib3dsMaterial* material = lib3ds_file_material_by_name(file.get(), groups.begin()->c_str());
            ASSERT_NE(material, nullptr);
            const std::string texture = material->texture1_map.name, bump = material->bump_map.name;
            EXPECT_NE(texture.find(".JPG"), std::string::npos) << texture;
            EXPECT_NE(bump.find(".JPG"), std::string::npos) << bump;
            EXPECT_TRUE(fs::is_regular_file(meshDir / texture)) << texture;
            EXPECT_TRUE(fs::is_regular_file(meshDir / bump)) << bump;
            // A blended texture needs a second picture with "alpha" put before the whole file
            // name: XBLEND.JPG would need alphaXBLEND.JPG.
            if (texture.find("BLEND") != std::string::npos) {
                EXPECT_TRUE(fs::is_regular_file(meshDir / ("alpha" + texture))) << "alpha" << texture;
            }

            // Compares the three axis rows with the unit matrix and the fourth row, the
            // translation, with zero. The fourth column is not looked at.
            bool identity = true;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 3; ++c) identity = identity && std::fabs(mesh->matrix[r][c] - (r == c ? 1.f : 0.f)) < 1e-6f;
            EXPECT_FALSE(identity) << "objects carry their own frames";

            Lib3dsNode* node = lib3ds_file_node_by_name(file.get(), mesh->name, LIB3DS_OBJECT_NODE);
            ASSERT_NE(node, nullptr);
            // A single key can only hold a pose; two are the least that can describe movement.
            EXPECT_GE(countKeys(node->data.object.pos_track.keyL), 2);
            EXPECT_GE(countKeys(node->data.object.rot_track.keyL), 2);
        }
        // Comparing sets reports missing and unexpected names but ignores order.
        EXPECT_EQ(objectNames, std::set<std::string>(m.objects.begin(), m.objects.end()));
    }
}

TEST(AssetMeshes, OneFileUsesABlendedTextureWithItsAlphaPicture) {
    int blended = 0;
    for (const MeshFile& m : meshFiles) {
        const Lib3dsHandle file = openWithLib3ds(m.file);
        ASSERT_TRUE(file);
        // The comparison yields 0 or 1, so this counts blended materials over all files together;
        // a single one anywhere is enough.
        for (Lib3dsMaterial* material = file->materials; material; material = material->next)
            blended += std::string(material->texture1_map.name).find("BLEND") != std::string::npos;
    }
    EXPECT_GE(blended, 1);
}

TEST(AssetMeshes, TheShowsReaderFindsTheSameSceneAndEveryNamedPicture) {
    for (const MeshFile& m : meshFiles) {
        SCOPED_TRACE(m.file);
        MeshSceneFile scene;
        ASSERT_TRUE(scene.load((meshDir / m.file).c_str()));
        // Must hold before the loop, which uses the same index for the scene's objects and the
        // expected names.
        ASSERT_EQ(scene.objectCount(), int(m.objects.size()));
        ASSERT_GE(scene.nodes.size(), m.objects.size());
        EXPECT_GE(scene.frameCount, 2u);
        for (int i = 0; i < scene.objectCount(); ++i) {
            const MeshObject& object = scene.object(i);
            SCOPED_TRACE(object.name());
            EXPECT_EQ(object.name(), m.objects[size_t(i)]);
            ASSERT_EQ(object.materialIdCount(), 1) << "exactly one textured material group per object";
            const MeshMaterial& material = scene.material(object.materialId(0));
            const std::string texture = material.textureMap().fileName, bump = material.bumpMap().fileName;
            EXPECT_NE(texture.find("JPG"), std::string::npos);
            EXPECT_TRUE(fs::is_regular_file(meshDir / texture)) << texture;
            EXPECT_TRUE(fs::is_regular_file(meshDir / bump)) << bump;
            const Color3& diffuse = material.diffuseColour();
            // Rules out a nearly black material: a grey of 0.17 per channel sums to 0.51 and just
            // passes.
            EXPECT_GT(diffuse.red + diffuse.green + diffuse.blue, 0.5f);
            // Splitting at smoothing-group borders added vertices.
            EXPECT_GT(object.vertexCount(), object.vertexCountRead);
        }
    }
}

TEST(AssetMeshes, TwirlObjectZeroHasSeveralHundredVerticesForTheSpikes) {
    MeshSceneFile scene;
    ASSERT_TRUE(scene.load((meshDir / "twirly.3ds").c_str()));
    ASSERT_GE(scene.objectCount(), 1);
    const int n = scene.object(0).vertexCount();
    EXPECT_GE(n, 300);
    EXPECT_LE(n, 65535);
    int spikes = 0;
    // Counts the values of j whose vertex index 36 * j stays below n - 40. Ten spikes need j = 9,
    // so 324 < n - 40 and n of at least 365, which is stricter than the 300 above.
    for (int j = 0; 36 * j < n - 40; ++j) ++spikes;
    EXPECT_GE(spikes, 10);
}

// The show places each object with its node at animation time 0: translate by the position,
// turn by the base rotation, translate by the pivot. That must land every vertex, taken back
// into object space by the reader, on the world position the file stores.
TEST(AssetMeshes, KeyframerAtTimeZeroPutsEveryObjectBackInPlace) {
    for (const MeshFile& m : meshFiles) {
        SCOPED_TRACE(m.file);
        MeshSceneFile scene;
        ASSERT_TRUE(scene.load((meshDir / m.file).c_str()));
        const Lib3dsHandle file = openWithLib3ds(m.file);
        ASSERT_TRUE(file);
        for (int i = 0; i < scene.objectCount(); ++i) {
            const MeshObject& object = scene.object(i);
            SCOPED_TRACE(object.name());
            Lib3dsMesh* world = lib3ds_file_mesh_by_name(file.get(), object.name().c_str());
            ASSERT_NE(world, nullptr);
            // With a zero angle the base rotation would do nothing, and the placement check below
            // could not tell whether it was applied.
            EXPECT_NE(scene.baseRotation(i).w, 0.f);
            const Vec3 position = scene.positionAt(i, 0.0);
            const Vec4 turn = scene.rotationAt(i, 0.0);
            const Vec3 pivot = scene.pivot(i);
            double worst = 0;
            // Checks every seventh vertex and stops at the count read from the file, since
            // vertices added by splitting have no counterpart in pointL. The vertices read must
            // keep their file order for v to mean the same one in both.
            for (int v = 0; v < object.vertexCountRead; v += 7) {
                const Vec3 q = *object.position(v);
                // The point goes through the transforms innermost first: pivot, base rotation,
                // animated turn, position. Rotations do not commute in general, so the order must
                // stay.
                Vec3 p{q.x + pivot.x, q.y + pivot.y, q.z + pivot.z};
                p = rotateAbout(scene.baseRotation(i), p);
                p = rotateAbout(turn, p);
                p = {p.x + position.x, p.y + position.y, p.z + position.z};
                const float* expected = world->pointL[v].pos;
                // Keeps the largest error on a single coordinate, so one misplaced vertex cannot
                // be averaged away.
                worst = std::max({worst, std::fabs(double(p.x) - expected[0]), std::fabs(double(p.y) - expected[1]),
                                  std::fabs(double(p.z) - expected[2])});
            }
            EXPECT_LT(worst, 1e-4);
        }
    }
}
