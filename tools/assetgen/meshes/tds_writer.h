#pragma once
// A writer for the 3DS chunk format: materials with colours and texture maps, triangle
// meshes with mapping coordinates, smoothing groups and object frames, lights, cameras,
// and a keyframer with one object node per mesh (pivot, position, rotation, scale tracks).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Vec3f {
    float x = 0, y = 0, z = 0;
};
struct Vec2f {
    float u = 0, v = 0;
};
struct Colour8 {
    uint8_t r = 0, g = 0, b = 0;
};

struct TdsMap {
    std::string fileName;    // as the show looks it up in meshes/: upper-case ".JPG"
    int amountPercent = 100;
    float uScale = 1, vScale = 1, uOffset = 0, vOffset = 0, rotation = 0;
};

struct TdsMaterial {
    std::string name;
    Colour8 ambient, diffuse, specular;
    int shininessPercent = 0;
    int transparencyPercent = 0;
    int shading = 3;   // 0 wire, 1 flat, 2 Gouraud, 3 Phong, 4 metal
    TdsMap texture;    // empty file name: no map of that kind
    TdsMap bump;
    TdsMap opacity;
};

struct TdsFace {
    uint16_t a, b, c;
    uint32_t smoothing;
};

// The object's frame: its axes and origin in world space.
struct TdsFrame {
    Vec3f xAxis{1, 0, 0}, yAxis{0, 1, 0}, zAxis{0, 0, 1}, origin;
};

struct TdsPositionKey {
    uint32_t frame;
    Vec3f position;
};
struct TdsRotationKey {
    uint32_t frame;
    float angle;   // radians; key 0 absolute, later keys relative to the previous one
    Vec3f axis;
};

struct TdsObject {
    std::string name;
    std::vector<Vec3f> positions;   // world space
    std::vector<Vec2f> texCoords;   // one per position
    std::vector<TdsFace> faces;     // counter-clockwise seen from outside
    std::string material;           // one material group covering every face
    TdsFrame frame;
    Vec3f pivot;
    std::vector<TdsPositionKey> positionKeys;
    std::vector<TdsRotationKey> rotationKeys;
};

struct TdsLight {
    std::string name;
    Vec3f position;
    Colour8 colour;
};

struct TdsCamera {
    std::string name;
    Vec3f position, target;
    float roll = 0, lens = 35;
};

struct TdsScene {
    std::vector<TdsMaterial> materials;
    std::vector<TdsObject> objects;
    std::vector<TdsLight> lights;
    std::vector<TdsCamera> cameras;
    uint32_t frameCount = 100;
};

// The file's bytes. Throws std::invalid_argument for data the format cannot hold (more than
// 65535 vertices or faces, names too long for the readers, a material group naming no material).
std::vector<uint8_t> encodeTds(const TdsScene& scene);

// Writes the encoded scene to the path; throws std::runtime_error on failure.
void writeTds(const std::string& path, const TdsScene& scene);
