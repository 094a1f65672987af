/*
 * Turns a scene description into the nested chunks of a 3DS file and saves them. ChunkWriter
 * collects the bytes, and the write functions append to one shared writer, so the order of calls
 * is the order in the file. encodeTds puts materials, meshes, lights and cameras in the editor
 * chunk, then adds a keyframer chunk with one node per mesh, tied to it by name. Input that fails
 * a check throws during encoding, which writeTds finishes before it touches the disk.
 */
#include "meshes/tds_writer.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Chunk ids of the subset written here.
enum : uint16_t {
    mainChunk = 0x4D4D, version = 0x0002, editor = 0x3D3D, meshVersion = 0x3D3E, masterScale = 0x0100,
    material = 0xAFFF, materialName = 0xA000, ambientColour = 0xA010, diffuseColour = 0xA020,
    specularColour = 0xA030, shininess = 0xA040, transparency = 0xA050, shadingKind = 0xA100,
    textureMap = 0xA200, opacityMap = 0xA210, bumpMap = 0xA230, mapName = 0xA300, mapTiling = 0xA351,
    mapUScale = 0xA354, mapVScale = 0xA356, mapUOffset = 0xA358, mapVOffset = 0xA35A, mapRotation = 0xA35C,
    colour24 = 0x0011, linearColour24 = 0x0012, percentInt = 0x0030,
    namedObject = 0x4000, triangleMesh = 0x4100, pointArray = 0x4110, faceArray = 0x4120,
    materialGroup = 0x4130, textureVertices = 0x4140, smoothingGroups = 0x4150, meshMatrix = 0x4160,
    light = 0x4600, camera = 0x4700, cameraRanges = 0x4720,
    keyframer = 0xB000, objectNode = 0xB002, keyframerSegment = 0xB008, keyframerHeader = 0xB00A,
    nodeHeader = 0xB010, pivotChunk = 0xB013, positionTrack = 0xB020, rotationTrack = 0xB021,
    scaleTrack = 0xB022, nodeId = 0xB030,
};

// Key header flag announcing one extra float (tension) before the key's values.
constexpr uint16_t keyUsesTension = 0x0001;

// Builds nested chunks in one growing buffer. A chunk is a two-byte id, a four-byte length and a
// body. The length is unknown until the body is done, so begin() reserves it and end() fills it
// in; calls must pair up, innermost closed first. Numbers go out low byte first, whatever the
// host's byte order.
class ChunkWriter {
public:
    void begin(uint16_t id) {
        u16(id);
        open.push_back(bytes.size());
        u32(0);   // length, patched by end()
    }
    void end() {
        const size_t lengthAt = open.back();
        open.pop_back();
        // The length counts the chunk's own id and length field, hence the two bytes before
        // lengthAt. The version chunk with its one u32 comes to 2 + 4 + 4 = 10. A parent closes
        // after its children, so its length covers theirs.
        const uint32_t length = uint32_t(bytes.size() - (lengthAt - 2));
        for (int i = 0; i < 4; ++i) bytes[lengthAt + i] = uint8_t(length >> (8 * i));
    }
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void f32(float v) {
        // Copies the bit pattern instead of converting the value: 1.0f is 0x3F800000 and goes out
        // as 00 00 80 3F.
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void vec3(const Vec3f& v) {
        f32(v.x);
        f32(v.y);
        f32(v.z);
    }
    void string(const std::string& s) {
        for (const char c : s) u8(uint8_t(c));
        u8(0);
    }
    void colour(uint16_t holder, const Colour8& c) {
        begin(holder);
        u8(c.r);
        u8(c.g);
        u8(c.b);
        end();
    }
    void percent(uint16_t property, int value) {
        begin(property);
        begin(percentInt);
        u16(uint16_t(int16_t(value)));
        end();
        end();
    }

    std::vector<uint8_t> bytes;

private:
    // Positions of the length fields still to be filled in, innermost last. Offsets survive when
    // bytes reallocates as it grows; pointers would not.
    std::vector<size_t> open;
};

// The show's reader keeps names shorter than some of the format's own limits.
void checkName(const std::string& name, size_t limit, const char* what) {
    if (name.empty() || name.size() > limit)
        throw std::invalid_argument(std::string(what) + " name '" + name + "' must have 1 to " + std::to_string(limit) + " characters");
}

void writeMap(ChunkWriter& w, uint16_t id, const TdsMap& map) {
    // Must come before checkName, which refuses the empty name that stands for an unused map.
    if (map.fileName.empty()) return;
    checkName(map.fileName, 19, "map file");
    w.begin(id);
    w.begin(percentInt);   // a map's amount is a bare percentage chunk
    w.u16(uint16_t(map.amountPercent));
    w.end();
    w.begin(mapName);
    w.string(map.fileName);
    w.end();
    w.begin(mapTiling);
    w.u16(0);
    w.end();
    const std::pair<uint16_t, float> values[] = {{mapUScale, map.uScale}, {mapVScale, map.vScale},
                                                 {mapUOffset, map.uOffset}, {mapVOffset, map.vOffset},
                                                 {mapRotation, map.rotation}};
    for (const auto& [chunk, value] : values) {
        w.begin(chunk);
        w.f32(value);
        w.end();
    }
    w.end();
}

void writeMaterial(ChunkWriter& w, const TdsMaterial& m) {
    checkName(m.name, 19, "material");
    w.begin(material);
    w.begin(materialName);
    w.string(m.name);
    w.end();
    w.begin(ambientColour);
    w.colour(colour24, m.ambient);
    w.end();
    // The gamma-corrected holder follows the plain one, as in files from the big editors;
    // readers take the first.
    w.begin(diffuseColour);
    w.colour(colour24, m.diffuse);
    w.colour(linearColour24, m.diffuse);
    w.end();
    w.begin(specularColour);
    w.colour(colour24, m.specular);
    w.end();
    w.percent(shininess, m.shininessPercent);
    w.percent(transparency, m.transparencyPercent);
    w.begin(shadingKind);
    w.u16(uint16_t(m.shading));
    w.end();
    writeMap(w, textureMap, m.texture);
    writeMap(w, opacityMap, m.opacity);
    writeMap(w, bumpMap, m.bump);
    w.end();
}

// Runs its checks before writing anything of the object. Counts and indices are 16-bit in the
// file, and without the limit the casts below would wrap silently, 65536 becoming 0. An object
// with no faces passes and gets a count of zero.
void writeMesh(ChunkWriter& w, const TdsObject& o, const TdsScene& scene) {
    checkName(o.name, 18, "object");
    if (o.positions.size() > 65535 || o.faces.size() > 65535)
        throw std::invalid_argument("object '" + o.name + "' has more than 65535 vertices or faces");
    if (o.texCoords.size() != o.positions.size())
        throw std::invalid_argument("object '" + o.name + "' needs one mapping coordinate per vertex");
    // The material group stores just a name, so a matching name in the scene's list is the only
    // link between mesh and material.
    bool known = false;
    for (const TdsMaterial& m : scene.materials) known = known || m.name == o.material;
    if (!known) throw std::invalid_argument("object '" + o.name + "' names unknown material '" + o.material + "'");
    for (const TdsFace& f : o.faces)
        if (f.a >= o.positions.size() || f.b >= o.positions.size() || f.c >= o.positions.size())
            throw std::invalid_argument("object '" + o.name + "' has a face index out of range");

    w.begin(namedObject);
    w.string(o.name);
    w.begin(triangleMesh);
    w.begin(pointArray);
    w.u16(uint16_t(o.positions.size()));
    for (const Vec3f& p : o.positions) w.vec3(p);
    w.end();
    w.begin(textureVertices);
    w.u16(uint16_t(o.texCoords.size()));
    for (const Vec2f& t : o.texCoords) {
        w.f32(t.u);
        w.f32(t.v);
    }
    w.end();
    // The axes and then the origin, twelve floats. The positions above are written as given,
    // without applying this frame to them.
    w.begin(meshMatrix);
    w.vec3(o.frame.xAxis);
    w.vec3(o.frame.yAxis);
    w.vec3(o.frame.zAxis);
    w.vec3(o.frame.origin);
    w.end();
    w.begin(faceArray);
    w.u16(uint16_t(o.faces.size()));
    for (const TdsFace& f : o.faces) {
        w.u16(f.a);
        w.u16(f.b);
        w.u16(f.c);
        w.u16(0x0007);   // all three edges visible
    }
    // The material and smoothing groups are children of the face array, so they must be written
    // before it closes. Both refer to faces by position: the first lists the indices 0 to n - 1,
    // the second holds one u32 per face and no count of its own.
    w.begin(materialGroup);
    w.string(o.material);
    w.u16(uint16_t(o.faces.size()));
    for (size_t i = 0; i < o.faces.size(); ++i) w.u16(uint16_t(i));
    w.end();
    w.begin(smoothingGroups);
    for (const TdsFace& f : o.faces) w.u32(f.smoothing);
    w.end();
    w.end();   // face array
    w.end();   // triangle mesh
    w.end();   // named object
}

void writeLight(ChunkWriter& w, const TdsLight& l) {
    checkName(l.name, 18, "light");
    w.begin(namedObject);
    w.string(l.name);
    w.begin(light);
    w.vec3(l.position);
    w.colour(colour24, l.colour);
    w.end();
    w.end();
}

void writeCamera(ChunkWriter& w, const TdsCamera& c) {
    checkName(c.name, 18, "camera");
    w.begin(namedObject);
    w.string(c.name);
    w.begin(camera);
    w.vec3(c.position);
    w.vec3(c.target);
    w.f32(c.roll);
    w.f32(c.lens);
    w.begin(cameraRanges);
    w.f32(1.0f);
    w.f32(1000.0f);
    w.end();
    w.end();
    w.end();
}

// Writes 14 bytes ending in the key count. The caller must follow with exactly that many keys, as
// keys vary in size and carry no end mark.
void trackHeader(ChunkWriter& w, uint32_t frameCount, size_t keys) {
    w.u16(0);            // flags
    w.u32(0);
    w.u32(frameCount);   // track length
    w.u32(uint32_t(keys));
}

// Every other key carries a tension value, so that readers meet key headers with extras.
void keyHeader(ChunkWriter& w, uint32_t frame, size_t index) {
    w.u32(frame);
    // Goes by the key's index, not its frame: even keys have a 6-byte header, odd ones 10. A
    // position track with three keys is thus 6 + 14 + 18 + 22 + 18 = 78 bytes long.
    if (index % 2 == 1) {
        w.u16(keyUsesTension);
        w.f32(0.0f);
    } else {
        w.u16(0);
    }
}

// Writes the animation of one object. The node must carry the same name as the mesh, and its id is
// the object's index in the scene. An object without position or rotation keys still gets those
// tracks, with a count of zero.
void writeNode(ChunkWriter& w, const TdsObject& o, uint16_t id, uint32_t frameCount) {
    w.begin(objectNode);
    w.begin(nodeHeader);
    w.string(o.name);
    w.u16(0);
    w.u16(0);
    w.u16(0xFFFF);   // no parent
    w.end();
    w.begin(pivotChunk);
    w.vec3(o.pivot);
    w.end();
    w.begin(positionTrack);
    trackHeader(w, frameCount, o.positionKeys.size());
    for (size_t k = 0; k < o.positionKeys.size(); ++k) {
        keyHeader(w, o.positionKeys[k].frame, k);
        w.vec3(o.positionKeys[k].position);
    }
    w.end();
    w.begin(rotationTrack);
    trackHeader(w, frameCount, o.rotationKeys.size());
    for (size_t k = 0; k < o.rotationKeys.size(); ++k) {
        keyHeader(w, o.rotationKeys[k].frame, k);
        w.f32(o.rotationKeys[k].angle);
        w.vec3(o.rotationKeys[k].axis);
    }
    w.end();
    w.begin(scaleTrack);
    trackHeader(w, frameCount, 1);
    keyHeader(w, 0, 0);
    w.vec3({1, 1, 1});
    w.end();
    // The node id comes last: a reader that stops one value short of the end of the file
    // then loses only this, which nothing needs.
    w.begin(nodeId);
    w.u16(id);
    w.end();
    w.end();
}

}  // namespace

// Checks and writes in one pass, so an exception drops the partly filled writer and the caller
// gets no bytes.
std::vector<uint8_t> encodeTds(const TdsScene& scene) {
    ChunkWriter w;
    w.begin(mainChunk);
    w.begin(version);
    w.u32(3);
    w.end();
    w.begin(editor);
    w.begin(meshVersion);
    w.u32(3);
    w.end();
    for (const TdsMaterial& m : scene.materials) writeMaterial(w, m);
    w.begin(masterScale);
    w.f32(1.0f);
    w.end();
    for (const TdsObject& o : scene.objects) writeMesh(w, o, scene);
    for (const TdsLight& l : scene.lights) writeLight(w, l);
    for (const TdsCamera& c : scene.cameras) writeCamera(w, c);
    w.end();

    w.begin(keyframer);
    w.begin(keyframerHeader);
    w.u16(5);
    w.string("ZENTHAR");
    w.u32(scene.frameCount);
    w.end();
    w.begin(keyframerSegment);
    w.u32(0);
    w.u32(scene.frameCount);
    w.end();
    for (size_t i = 0; i < scene.objects.size(); ++i) writeNode(w, scene.objects[i], uint16_t(i), scene.frameCount);
    w.end();
    w.end();
    return w.bytes;
}

void writeTds(const std::string& path, const TdsScene& scene) {
    const std::vector<uint8_t> bytes = encodeTds(scene);
    // The data goes to a neighbouring name first, such as a.3ds.part for a.3ds, so a failed write
    // leaves a file already at path as it was.
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) throw std::runtime_error(path + ": cannot open for writing");
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write, and because
    // flushing buffered data can fail there. rename runs only when both earlier tests pass.
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw std::runtime_error(path + ": write failed");
    }
}
