// Writes the three meshes the show loads and the pictures their materials name.

#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include "common/jpeg_writer.h"
#include "meshes/mesh_textures.h"
#include "meshes/shapes.h"
#include "meshes/tds_writer.h"

namespace {

struct Rotation {
    double angle;   // radians
    double x, y, z; // unit axis
};

// Scales the axis to unit length, which rotate relies on; the axis must not be zero. For (0.3, 1,
// 0.2) the length is about 1.063, giving roughly (0.282, 0.941, 0.188).
Rotation rotation(double angle, double x, double y, double z) {
    const double l = std::sqrt(x * x + y * y + z * z);
    return {angle, x / l, y / l, z / l};
}

Vec3f rotate(const Rotation& r, Vec3f p) {
    // Rodrigues' formula
    const double c = std::cos(r.angle), s = std::sin(r.angle), d = r.x * p.x + r.y * p.y + r.z * p.z;
    // The cross product of axis and point, while d is the point's extent along the axis. A quarter
    // turn about z takes (1, 0, 0) to (0, 1, 0), so positive angles follow the right-hand rule.
    const double cx = r.y * p.z - r.z * p.y, cy = r.z * p.x - r.x * p.z, cz = r.x * p.y - r.y * p.x;
    return {float(p.x * c + cx * s + r.x * d * (1 - c)), float(p.y * c + cy * s + r.y * d * (1 - c)),
            float(p.z * c + cz * s + r.z * d * (1 - c))};
}

Vec3f add(Vec3f a, Vec3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Places a shape in the world through an object frame (rotation and origin) and gives it the
// keyframer node that puts it back there at frame 0: the position key carries the origin
// (plus the turned pivot), the first rotation key the frame's rotation. The show's reader
// turns rotations about the negated axis of a key, so keys store the negated axis.
TdsObject placeObject(const std::string& name, const Shape& shape, const std::string& material, const Rotation& frame,
                      Vec3f origin, Vec3f pivot, const Rotation& laterTurn, uint32_t frameCount) {
    TdsObject o;
    o.name = name;
    o.material = material;
    for (const Vec3f& p : shape.positions) o.positions.push_back(add(origin, rotate(frame, p)));
    o.texCoords = shape.texCoords;
    o.faces = shape.faces;
    // The axes are the turned unit vectors, the same rotation the positions just went through, so
    // the frame holds what is needed to take them back to the shape's own space.
    o.frame.xAxis = rotate(frame, {1, 0, 0});
    o.frame.yAxis = rotate(frame, {0, 1, 0});
    o.frame.zAxis = rotate(frame, {0, 0, 1});
    o.frame.origin = origin;
    o.pivot = pivot;
    // The pivot is given in the shape's own space, so it has to be turned before the origin is
    // added.
    const Vec3f home = add(origin, rotate(frame, pivot));
    // The path rises by 0.08 at half time and ends where it began, so it can repeat without a
    // jump. The halving is an integer division: frameCount must be at least 2 for the middle key
    // to have a frame of its own.
    o.positionKeys = {{0, home}, {frameCount / 2, add(home, {0.0f, 0.08f, 0.0f})}, {frameCount, home}};
    // Rotation keys in 3DS are turns relative to the key before. The last key reverses the middle
    // one, so the object ends in the orientation it had at frame 0.
    o.rotationKeys = {{0, float(frame.angle), {float(-frame.x), float(-frame.y), float(-frame.z)}},
                      {frameCount / 2, float(laterTurn.angle), {float(-laterTurn.x), float(-laterTurn.y), float(-laterTurn.z)}},
                      {frameCount, float(-laterTurn.angle), {float(-laterTurn.x), float(-laterTurn.y), float(-laterTurn.z)}}};
    return o;
}

// Stores just the name, so each name used here needs an entry of the same spelling in
// meshPictures, or the material refers to a picture that main does not write.
TdsMap map(const char* fileName, int amount = 100) {
    TdsMap m;
    m.fileName = fileName;
    m.amountPercent = amount;
    return m;
}

TdsScene sphereScene() {
    TdsScene scene;
    TdsMaterial shell;
    shell.name = "SphereShell";
    shell.ambient = {20, 24, 32};
    shell.diffuse = {150, 160, 178};   // steel: the sky it mirrors and the projected light bring it up
    shell.specular = {230, 235, 255};
    shell.shininessPercent = 60;
    shell.texture = map("SPHPANEL.JPG");
    shell.bump = map("SPHBUMP.JPG", 40);
    scene.materials.push_back(shell);
    // The material is referred to by name and must match shell.name. The sphere has 97 × 57 = 5529
    // vertices, counting the doubled seam; finer grids must stay within the 65536 that the 16-bit
    // face indices can reach.
    scene.objects.push_back(placeObject("Shell", windowedSphere(1.0f, 96, 56), "SphereShell", rotation(0.45, 0.3, 1, 0.2),
                                        {0.02f, -0.01f, 0.03f}, {0.05f, 0, 0}, rotation(0.6, 0, 1, 0), scene.frameCount));
    scene.lights.push_back({"KeyLight", {3, 4, 5}, {255, 240, 220}});
    scene.cameras.push_back({"View", {0, 0.5f, 3.5f}, {0, 0, 0}, 0, 35});
    return scene;
}

// Two objects share one origin, so the core sits in the middle of the knot. The knot has to be
// pushed first to remain object 0; its 97 rings of 9 points make 873 vertices.
TdsScene twirlScene() {
    TdsScene scene;
    TdsMaterial skin;
    skin.name = "TwirlSkin";
    skin.ambient = {20, 22, 30};
    skin.diffuse = {200, 190, 175};   // pale gold-white metal: the sky it mirrors gives it its colours
    skin.specular = {255, 245, 230};
    skin.shininessPercent = 45;
    skin.texture = map("TWIRLSKIN.JPG");
    skin.bump = map("TWIRLBUMP.JPG", 60);
    TdsMaterial core;
    core.name = "CoreGlow";
    core.ambient = {10, 25, 25};
    core.diffuse = {110, 230, 200};
    core.specular = {200, 255, 240};
    core.shininessPercent = 20;
    core.shading = 2;
    core.texture = map("CORE.JPG");
    core.bump = map("COREBUMP.JPG", 30);
    scene.materials = {skin, core};
    // Object 0 has several hundred vertices: the spikes grow from every 36th of them.
    scene.objects.push_back(placeObject("Twirl", twistedKnot(96, 0.3f, 0.16f, 0.07f, 3), "TwirlSkin",
                                        rotation(0.8, 1, 0.2, -0.3), {0, 0.04f, 0}, {0, 0, 0.03f},
                                        rotation(3.14159265, 0, 0, 1), scene.frameCount));
    // With a zero pivot the home position is simply the origin. Two subdivisions turn the 20 faces
    // of the icosahedron into 320.
    scene.objects.push_back(placeObject("Core", icosphere(0.22f, 2), "CoreGlow", rotation(0.3, 0, 1, 0), {0, 0.04f, 0},
                                        {0, 0, 0}, rotation(1.0, 1, 1, 0), scene.frameCount));
    return scene;
}

TdsScene starScene() {
    TdsScene scene;
    TdsMaterial star;
    star.name = "StarBlend";
    star.ambient = {40, 30, 20};
    star.diffuse = {255, 225, 170};
    star.specular = {255, 255, 255};
    star.shininessPercent = 80;
    star.transparencyPercent = 20;
    star.texture = map("STARBLEND.JPG");   // "BLEND": loaded with its "alpha" picture
    // The name is "alpha" followed by the texture's name, so renaming one means renaming the
    // other, here and in meshPictures.
    star.opacity = map("alphaSTARBLEND.JPG");
    star.bump = map("STARBUMP.JPG", 50);
    scene.materials.push_back(star);
    // One subdivision gives 42 points: the 12 original corners are pulled out to 0.45 as spikes
    // and the other 30 stay at 0.14.
    scene.objects.push_back(placeObject("Star", spikyStar(0.14f, 0.45f), "StarBlend", rotation(0.5, 0, 0, 1), {0, 0, 0},
                                        {0, 0.01f, 0}, rotation(1.2, 0, 1, 0), scene.frameCount));
    return scene;
}

// Holds the design as a function pointer, so a picture is painted only when its turn comes and
// freed once written.
struct MeshPicture {
    const char* fileName;
    Image (*design)();
    JpegCoding coding;
};

using S = ChromaSampling;

// The coding fields run: sampling, progressive, optimised Huffman, restart interval, quality. No
// two rows share a combination, and together they use all four samplings, so changing a row can
// take a case away from the decoder's coverage.
const MeshPicture meshPictures[] = {
    {"SPHPANEL.JPG", panelColour, {S::h2v2, false, false, 0, 90}},
    {"SPHBUMP.JPG", panelHeight, {S::h1v1, true, false, 0, 92}},
    {"TWIRLSKIN.JPG", skinColour, {S::h2v1, false, true, 0, 90}},
    {"TWIRLBUMP.JPG", skinHeight, {S::h1v2, false, false, 0, 92}},
    {"CORE.JPG", cellColour, {S::h2v2, false, false, 12, 90}},
    {"COREBUMP.JPG", cellHeight, {S::h1v1, false, true, 0, 92}},
    {"STARBLEND.JPG", starColour, {S::h2v2, true, true, 0, 90}},
    {"alphaSTARBLEND.JPG", starAlpha, {S::h1v1, false, false, 0, 92}},
    {"STARBUMP.JPG", starHeight, {S::h2v1, false, false, 4, 92}},
};

}  // namespace

// Exits with 2 for wrong usage, 1 when an exception stops the run and 0 on success.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    try {
        // Comes before the writers because writeJpeg opens its file without creating the folder.
        makeDirectories(folder);
        writeTds(folder + "/sphere5.3ds", sphereScene());
        writeTds(folder + "/twirly.3ds", twirlScene());
        writeTds(folder + "/smallstar.3ds", starScene());
        // The first failure ends the loop; files finished earlier stay in the folder.
        for (const MeshPicture& picture : meshPictures)
            writeJpeg(folder + "/" + picture.fileName, picture.design(), picture.coding);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zenthar-assetgen-meshes: %s\n", error.what());
        return 1;
    }
    return 0;
}
