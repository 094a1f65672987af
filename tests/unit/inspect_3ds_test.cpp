// zenthar-inspect 3ds, run as people run it, on files from the test writer.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "support/mesh_files.h"
#include "support/show_process.h"
#include "support/writer3ds.h"

using showprocess::ProgramRun;

namespace {

// What it writes to stderr is left out.
ProgramRun inspect3ds(const std::string& arguments) {
    // Dropping stderr keeps messages out of the captured output, so it can be parsed as JSON or
    // compared with an empty string.
    return showprocess::runInspect("3ds " + arguments + " 2>/dev/null");
}

}  // namespace

TEST(Inspect3ds, PrintsTheLoadedSceneAsJson) {
    writer3ds::Scene s;
    s.materials = {{"stone", {1, 0, 0}, "STONE.JPG", "BUMP.JPG"}};
    writer3ds::Mesh box = writer3ds::cube("box");
    // Each pair of triangles gets its own smoothing group, so corners are not shared between the
    // six sides. That is why the 8 vertices read become 6 * 4 = 24 further down.
    box.smoothing = {1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32};
    // The same material is named twice to show that the list of ids has one entry per group and
    // does not merge repeats.
    box.groups = {{"stone", {0, 1}}, {"stone", {2}}};
    s.meshes = {box};
    s.lights = {{"sun", {1, 2, 3}, {1, 1, 1}}};
    // The 48 written here comes back as a field of view of 50, so the loader converts the number
    // and does not copy it.
    s.cameras = {{"view", {0, -10, 0}, {0, 0, 0}, 0, 48}};
    writer3ds::Node node;
    node.name = "box";
    node.hasPositionTrack = true;
    // The frame count of the scene comes from this length.
    node.trackLength = 40;
    node.positionKeys = {{0, 1, 2, 3}};
    s.nodes = {node};
    const std::string path = meshtest::tempPath("inspect");
    ASSERT_TRUE(writer3ds::writeFile(path, writer3ds::writeScene(s).bytes));

    const ProgramRun run = inspect3ds(path);
    // The file is removed before the checks, because a failed ASSERT leaves the test at once.
    std::filesystem::remove(path);
    // The status is checked first, since parsing throws on output that is not JSON.
    ASSERT_EQ(run.status, 0);
    const nlohmann::json scene = nlohmann::json::parse(run.output);

    // Sizes are asserted before indexing: reading a missing element of a const json value is
    // undefined behaviour.
    ASSERT_EQ(scene["materials"].size(), 1u);
    const nlohmann::json& stone = scene["materials"][0];
    EXPECT_EQ(stone["name"], "stone");
    EXPECT_EQ(stone["diffuse"][0], 1.0);
    EXPECT_EQ(stone["shading"], 2);
    for (const char* key : {"ambient", "specular", "shininess", "transparency"}) EXPECT_TRUE(stone.contains(key)) << key;
    for (const char* map : {"textureMap", "textureMap2", "opacityMap", "reflectionMap", "bumpMap", "specularMap"}) {
        EXPECT_TRUE(stone["maps"][map].contains("fileName")) << map;
        EXPECT_TRUE(stone["maps"][map].contains("amount")) << map;
    }
    EXPECT_EQ(stone["maps"]["textureMap"]["fileName"], "STONE.JPG");
    EXPECT_EQ(stone["maps"]["textureMap"]["amount"], 1.0);
    EXPECT_EQ(stone["maps"]["bumpMap"]["fileName"], "BUMP.JPG");

    ASSERT_EQ(scene["objects"].size(), 1u);
    const nlohmann::json& object = scene["objects"][0];
    EXPECT_EQ(object["name"], "box");
    EXPECT_EQ(object["vertexCountRead"], 8);
    EXPECT_EQ(object["vertexCount"], 24);
    EXPECT_EQ(object["faceCount"], 12);
    EXPECT_EQ(object["materialIds"], nlohmann::json::array({0, 0}));
    EXPECT_EQ(object["smoothingGroups"].size(), 6u);
    EXPECT_EQ(object["localMatrix"][3][3], 1.0);

    ASSERT_EQ(scene["lights"].size(), 1u);
    EXPECT_EQ(scene["lights"][0]["name"], "sun");
    EXPECT_EQ(scene["lights"][0]["position"][2], 3.0);
    ASSERT_EQ(scene["cameras"].size(), 1u);
    EXPECT_EQ(scene["cameras"][0]["fieldOfView"], 50.0);
    EXPECT_EQ(scene["nodeCount"], 1);
    EXPECT_EQ(scene["frameCount"], 40);
}

// Status 1 means a file that could not be loaded, whether it is absent or not a scene, and status
// 2 means that no file was named. A failed load prints nothing on stdout.
TEST(Inspect3ds, ExitStatusTellsWhetherTheFileLoaded) {
    const std::string notAScene = meshtest::tempPath("not_a_scene");
    ASSERT_TRUE(writer3ds::writeFile(notAScene, {'h', 'e', 'l', 'l', 'o', '\n'}));
    EXPECT_EQ(inspect3ds(notAScene).status, 1);
    EXPECT_EQ(inspect3ds(notAScene).output, "");
    EXPECT_EQ(inspect3ds("/no/such/file.3ds").status, 1);
    EXPECT_EQ(inspect3ds("").status, 2);
    std::filesystem::remove(notAScene);
}
