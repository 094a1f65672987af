// zenthar-inspect 3ds: a 3DS scene as the show loads it (read and prepared), printed as JSON,
// so that whoever makes or replaces a mesh can see what the show will find in it.

#include <cstdio>
#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "assets/mesh_model.h"
#include "inspect.h"

namespace {

using nlohmann::json;

// The overload is picked by argument type, and each gives a bare array, so a reader tells
// components apart by position alone: x, y, z, then w for a Vec4, and red, green, blue for a
// colour. The library prints a NaN or infinite component as null.
json toJson(const Vec3& v) { return json::array({v.x, v.y, v.z}); }
json toJson(const Vec4& v) { return json::array({v.x, v.y, v.z, v.w}); }
json toJson(const Color3& c) { return json::array({c.red, c.green, c.blue}); }

json mapJson(const MaterialMap& map) {
    // The braces make a JSON object only because every element is a pair that starts with a
    // string; one element of another shape would turn the whole into an array.
    return json{{"fileName", map.fileName},
                {"amount", map.amount},
                {"uScale", map.uScale},
                {"vScale", map.vScale},
                {"uOffset", map.uOffset},
                {"vOffset", map.vOffset},
                {"rotation", map.rotation}};
}

json materialJson(const MeshMaterial& material) {
    // Indexed by slot number, so the order must match that of material.maps. If mapSlotCount grows
    // without a name added here, the last entries are null pointers and cannot serve as keys.
    static const char* const mapNames[mapSlotCount] = {"textureMap", "textureMap2", "opacityMap",
                                                       "reflectionMap", "bumpMap", "specularMap"};
    json maps = json::object();
    // Each slot is written, whether or not the material uses it. The library sorts keys, so
    // bumpMap is printed first although it is slot 4.
    for (int slot = 0; slot < mapSlotCount; ++slot) maps[mapNames[slot]] = mapJson(material.maps[slot]);
    return json{{"name", material.name()},
                {"index", material.index},
                {"ambient", toJson(material.ambient)},
                {"diffuse", toJson(material.diffuse)},
                {"specular", toJson(material.specular)},
                {"shininess", material.shininess},
                {"transparency", material.transparency},
                {"shading", material.shading},
                {"maps", maps}};
}

json objectJson(const MeshScene& scene, int i) {
    const MeshObject& object = scene.object(i);
    // The set keeps each distinct word once, in ascending order: faces with 4, 1, 4, 3 give [1, 3,
    // 4]. A word is kept whole, so 3 is not split into its bits.
    std::set<std::uint32_t> words;
    for (const MeshFace& face : object.faces) words.insert(face.smoothing);
    json matrix = json::array();
    for (int row = 0; row < 4; ++row) {
        // The matrix is stored flat, four values to a row: row 2 takes elements 8 to 11.
        matrix.push_back(json::array({object.localMatrix[4 * row], object.localMatrix[4 * row + 1],
                                      object.localMatrix[4 * row + 2], object.localMatrix[4 * row + 3]}));
    }
    // Node i is taken as the track of object i, so the scene must hold the objects' nodes first
    // and in object order.
    const NodeTrack& node = scene.nodes[static_cast<std::size_t>(i)];
    return json{{"name", object.name()},
                {"vertexCountRead", object.vertexCountRead},
                {"vertexCount", object.vertexCount()},
                {"faceCount", object.triangleCount()},
                {"materialIds", object.materialIds},
                {"smoothingGroups", words},
                {"localMatrix", matrix},
                {"pivot", toJson(node.pivot)},
                {"baseRotation", toJson(node.baseRotation)}};
}

json lightJson(const SceneLight& light) {
    // The spot fields are printed for every light, whatever its kind, with the values as the scene
    // holds them.
    return json{{"name", light.name()},
                {"position", toJson(light.position)},
                {"colour", toJson(light.colour)},
                {"spotTarget", toJson(light.spotTarget)},
                {"hotspot", light.hotspot},
                {"falloff", light.falloff},
                {"innerRange", light.innerRange},
                {"outerRange", light.outerRange}};
}

json cameraJson(const SceneCamera& camera) {
    return json{{"name", camera.name()},
                {"position", toJson(camera.position)},
                {"target", toJson(camera.target)},
                {"roll", camera.roll},
                {"fieldOfView", camera.fieldOfView},
                {"nearRange", camera.nearRange},
                {"farRange", camera.farRange}};
}

}  // namespace

int inspect3ds(int argc, char** argv) {
    // argv[0] is the command name, so a count of 2 means exactly one file. Wrong usage returns 2
    // and an unreadable scene 1, with messages on stderr to keep stdout for the JSON.
    if (argc != 2) {
        std::fprintf(stderr, "usage: zenthar-inspect 3ds FILE\n");
        return 2;
    }
    const char* path = argv[1];
    const auto scene = std::make_unique<MeshSceneFile>();
    if (!scene->load(path)) {
        std::fprintf(stderr, "zenthar-inspect 3ds: '%s' could not be read as a 3DS scene\n", path);
        return 1;
    }
    json out;
    out["file"] = path;
    // Starting from an empty array makes a scene without materials print [] instead of null; the
    // other lists do the same.
    out["materials"] = json::array();
    for (const MeshMaterial& material : scene->materials) out["materials"].push_back(materialJson(material));
    out["objects"] = json::array();
    // This loop goes by index because objectJson also needs the number to find the object's node.
    for (int i = 0; i < scene->objectCount(); ++i) out["objects"].push_back(objectJson(*scene, i));
    out["lights"] = json::array();
    for (const SceneLight& light : scene->lights) out["lights"].push_back(lightJson(light));
    out["cameras"] = json::array();
    for (const SceneCamera& camera : scene->cameras) out["cameras"].push_back(cameraJson(camera));
    out["nodeCount"] = scene->nodes.size();
    out["frameCount"] = scene->frameCount;
    // Names are the file's bytes; anything that is not UTF-8 is replaced rather than refused.
    std::printf("%s\n", out.dump(2, ' ', false, json::error_handler_t::replace).c_str());
    return 0;
}
