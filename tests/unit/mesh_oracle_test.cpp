// The show's reader against an independent 3DS reader: the same files must give the same
// objects, vertex and face counts, face materials, smoothing words, material and map names,
// lights and cameras. Run on fixtures from the test writer and on the show's own meshes.

#include <gtest/gtest.h>

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/mesh_model.h"
#include "support/mesh_files.h"
#include "support/writer3ds.h"

namespace {

// Both readers are reduced to this neutral form, so the comparison needs nothing from either one's
// own types. The two vectors run in parallel: entry f of each belongs to face f in file order.
struct ObjectSummary {
    int vertexCount = 0;
    int faceCount = 0;
    std::vector<std::string> faceMaterials;
    std::vector<std::uint32_t> smoothing;
};

// Objects and maps are keyed by name, so the order in which a reader lists them does not matter.
// Lights and cameras are vectors, so for them the order counts as well. Two meshes of one name
// would share an entry, with the counts of the later one and the face lists of both.
struct SceneSummary {
    std::map<std::string, ObjectSummary> objects;
    std::map<std::string, std::string> textureMaps;   // material name -> map file name
    std::map<std::string, std::string> bumpMaps;
    std::vector<std::string> lights;
    std::vector<std::string> cameras;
};

// A file that cannot be read gives an empty summary. The failure is recorded with ADD_FAILURE
// because gtest's fatal assertions return without a value and do not compile in a function that
// returns one.
SceneSummary summaryByOracle(const std::string& path) {
    SceneSummary s;
    Lib3dsFile* file = lib3ds_file_load(path.c_str());
    if (file == nullptr) {
        ADD_FAILURE() << "the independent reader cannot read " << path;
        return s;
    }
    for (Lib3dsMesh* mesh = file->meshes; mesh != nullptr; mesh = mesh->next) {
        // Indexing creates the entry, so a mesh without faces still takes part in the comparison
        // of names and counts.
        ObjectSummary& o = s.objects[mesh->name];
        o.vertexCount = static_cast<int>(mesh->points);
        o.faceCount = static_cast<int>(mesh->faces);
        for (Lib3dsDword f = 0; f < mesh->faces; ++f) {
            o.faceMaterials.push_back(mesh->faceL[f].material);
            o.smoothing.push_back(mesh->faceL[f].smoothing);
        }
    }
    for (Lib3dsMaterial* m = file->materials; m != nullptr; m = m->next) {
        s.textureMaps[m->name] = m->texture1_map.name;
        s.bumpMaps[m->name] = m->bump_map.name;
    }
    for (Lib3dsLight* l = file->lights; l != nullptr; l = l->next) s.lights.push_back(l->name);
    for (Lib3dsCamera* c = file->cameras; c != nullptr; c = c->next) s.cameras.push_back(c->name);
    // Everything in the summary is a copy in std::string or a number, so the file may be freed
    // before the summary is returned.
    lib3ds_file_free(file);
    return s;
}

// The counterpart of summaryByOracle: it must fill each field in the same sense, or the comparison
// reports a difference between the helpers rather than the readers.
SceneSummary summaryByShow(const std::string& path) {
    SceneSummary s;
    const auto scene = std::make_unique<MeshSceneFile>();
    if (!scene->load(path.c_str())) {
        ADD_FAILURE() << "the show cannot read " << path;
        return s;
    }
    for (const MeshObject& object : scene->objects) {
        ObjectSummary& o = s.objects[object.name()];
        // Loading also prepares the meshes, which copies vertices where smoothing words differ. A
        // cube with six words has 8 vertices in the file and 24 afterwards, so only the count kept
        // from reading can match the other reader.
        o.vertexCount = object.vertexCountRead;
        o.faceCount = object.triangleCount();
        for (const MeshFace& face : object.faces) {
            // A negative index means that no group gave the face a material. It must not reach
            // material(), and the empty string stands for it in the summary.
            o.faceMaterials.push_back(face.materialIndex < 0 ? "" : scene->material(face.materialIndex).name());
            o.smoothing.push_back(face.smoothing);
        }
    }
    for (const MeshMaterial& m : scene->materials) {
        s.textureMaps[m.name()] = m.textureMap().fileName;
        s.bumpMaps[m.name()] = m.bumpMap().fileName;
    }
    for (const SceneLight& l : scene->lights) s.lights.push_back(l.name());
    for (const SceneCamera& c : scene->cameras) s.cameras.push_back(c.name());
    return s;
}

// The independent reader supplies the expected side. If both readers fail, two empty summaries
// compare equal, and it is the failures recorded by the helpers that fail the test.
void expectSameScene(const std::string& path) {
    SCOPED_TRACE(path);
    const SceneSummary oracle = summaryByOracle(path);
    const SceneSummary show = summaryByShow(path);
    // Equal sizes, together with each expected name being found below, prove that both sides hold
    // the same set of names; neither check does so alone.
    ASSERT_EQ(show.objects.size(), oracle.objects.size());
    for (const auto& [name, expected] : oracle.objects) {
        SCOPED_TRACE("object " + name);
        // Fatal, because at() would throw for a name the show did not read.
        ASSERT_EQ(show.objects.count(name), 1u);
        const ObjectSummary& actual = show.objects.at(name);
        EXPECT_EQ(actual.vertexCount, expected.vertexCount);
        EXPECT_EQ(actual.faceCount, expected.faceCount);
        EXPECT_EQ(actual.faceMaterials, expected.faceMaterials);
        // Equal lengths are required before the loop uses one index for both vectors.
        ASSERT_EQ(actual.smoothing.size(), expected.smoothing.size());
        for (std::size_t f = 0; f < expected.smoothing.size(); ++f) {
            // Without a smoothing chunk the show puts every face in group 1.
            if (expected.smoothing[f] == 0 && actual.smoothing[f] == 1) continue;
            EXPECT_EQ(actual.smoothing[f], expected.smoothing[f]) << "face " << f;
        }
    }
    EXPECT_EQ(show.textureMaps, oracle.textureMaps);
    EXPECT_EQ(show.bumpMaps, oracle.bumpMaps);
    EXPECT_EQ(show.lights, oracle.lights);
    EXPECT_EQ(show.cameras, oracle.cameras);
}

// The caller removes the file. A failed write does not stop the helper; the readers then report
// the path they cannot load.
std::string writeFixture(const writer3ds::Scene& scene) {
    const std::string path = meshtest::tempPath("oracle");
    EXPECT_TRUE(writer3ds::writeFile(path, writer3ds::writeScene(scene).bytes));
    return path;
}

}  // namespace

TEST(IndependentReader, AgreesOnTheFixtures) {
    writer3ds::Scene s;
    // The three materials cover both maps, a texture map alone and no map, so that an absent map
    // must come out as an empty name on both sides.
    s.materials = {{"stone", {0.5f, 0.5f, 0.5f}, "STONE.JPG", "STONEBUMP.JPG"},
                   {"glass", {0.2f, 0.4f, 1.0f}, "GLASSBLEND.JPG", ""},
                   {"plain", {1, 1, 1}, "", ""}};
    writer3ds::Mesh box = writer3ds::cube("box");
    // One word for each pair of triangles, so each side of the cube has a smoothing bit of its
    // own.
    box.smoothing = {1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32};
    // The groups split the 12 faces 0-5 and 6-11 without overlap, so every face has exactly one
    // material and the order of the groups cannot change the result.
    box.groups = {{"stone", {0, 1, 2, 3, 4, 5}}, {"glass", {6, 7, 8, 9, 10, 11}}};
    // 16 floats are a u and a v for each of the cube's 8 vertices.
    box.texCoords = std::vector<float>(16, 0.5f);
    writer3ds::Mesh other = writer3ds::cube("other");
    other.groups = {{"plain", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}};
    other.hasMatrix = true;
    s.meshes = {box, other};
    s.lights = {{"sun", {10, 0, 10}, {1, 0.9f, 0.8f}}};
    s.cameras = {{"view", {0, -10, 2}, {0, 0, 0}, 0, 35}};
    writer3ds::addPlainNodes(s);
    const std::string path = writeFixture(s);
    expectSameScene(path);
    // This is reached even when the scenes differ, since a fatal assertion inside expectSameScene
    // returns from that function only.
    std::filesystem::remove(path);
}

TEST(IndependentReader, AgreesOnTheShowMeshes) {
    const std::string folder = std::string(ZENTHAR_BUILD_DIR) + "/meshes/";
    for (const char* name : {"sphere5.3ds", "twirly.3ds", "smallstar.3ds"}) {
        const std::string path = folder + name;
        // GTEST_SKIP leaves the whole test, so the names after the first absent mesh are not
        // compared either.
        if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not generated in this build";
        expectSameScene(path);
    }
}
