#pragma once
// In-memory model of a loaded 3DS scene: mesh objects with their vertex and face arrays,
// materials, lights, cameras and one animation node per mesh object with its baked frames.
// A scene is filled once by `load` (the 3DS reader, then the mesh preparation) and only read
// afterwards.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Packed single-precision mesh data, handed to GL as it is.
struct Vec2 {
    float u = 0.0f;
    float v = 0.0f;
};

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct Vec4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

struct Color3 {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
};

struct TriangleIndices {
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    std::uint16_t c = 0;
};

static_assert(sizeof(Vec2) == 8 && sizeof(Vec3) == 12 && sizeof(Vec4) == 16);
static_assert(sizeof(Color3) == 12 && sizeof(TriangleIndices) == 6);

// Base of every named element of a scene.
class SceneItem {
public:
    SceneItem() = default;
    SceneItem(const SceneItem&) = default;
    SceneItem(SceneItem&&) = default;
    SceneItem& operator=(const SceneItem&) = default;
    SceneItem& operator=(SceneItem&&) = default;
    virtual ~SceneItem() = default;

    virtual const std::string& name() const { return itemName; }
    virtual void setName(const std::string& newName) { itemName = newName; }

private:
    std::string itemName;
};

struct MeshFace {
    std::uint16_t a = 0;            // corners, counter-clockwise seen from the front
    std::uint16_t b = 0;
    std::uint16_t c = 0;
    std::uint32_t smoothing = 1;    // faces are smoothed together only when their words are equal
    Vec3 normal;
    Vec3 tangent;                   // d position / d u, not normalised
    Vec3 binormal;                  // d position / d v, not normalised
    std::int32_t materialIndex = -1;    // -1 when no material group names the face
};

class MeshObject : public SceneItem {
public:
    // All six per-vertex lists have the vertex count; triangles and faces the face count.
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec3> binormals;
    std::vector<Vec3> tangents;
    std::vector<Vec2> texCoords;
    std::vector<Vec2> texCoords2;
    std::vector<TriangleIndices> triangles;
    std::vector<MeshFace> faces;
    // Rows: X axis and 0, Y axis and 0, Z axis and 0, origin and 1.
    float localMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<std::int32_t> materialIds;   // one per material group, in file order
    int vertexCountRead = 0;                 // as in the file, before smoothing splits vertices

    int vertexCount() const { return static_cast<int>(positions.size()); }
    int triangleCount() const { return static_cast<int>(triangles.size()); }
    int materialIdCount() const { return static_cast<int>(materialIds.size()); }
    const Vec3* position(int k) const { return positions.data() + k; }
    const Vec3* normal(int k) const { return normals.data() + k; }
    const Vec3* tangent(int k) const { return tangents.data() + k; }
    const Vec2* texCoord(int k) const { return texCoords.data() + k; }
    const TriangleIndices* triangle(int k) const { return triangles.data() + k; }
    int materialId(int k) const { return materialIds[k]; }

    // Sets every per-vertex list to n zeroed entries.
    void resizeVertices(std::size_t n);
};

constexpr int mapFileNameSize = 256;

struct MaterialMap {
    float amount = 0.0f;                 // a fraction: 50 % is 0.5
    char fileName[mapFileNameSize] = {}; // as stored in the file, without folder
    float uScale = 1.0f;
    float vScale = 1.0f;
    float uOffset = 0.0f;
    float vOffset = 0.0f;
    float rotation = 0.0f;
};

enum MapSlot {
    textureMapSlot = 0,
    textureMap2Slot = 1,
    opacityMapSlot = 2,
    reflectionMapSlot = 3,
    bumpMapSlot = 4,
    specularMapSlot = 5,
    mapSlotCount = 6
};

class MeshMaterial : public SceneItem {
public:
    std::uint32_t index = 0;     // its own position in the scene's materials
    MaterialMap maps[mapSlotCount];
    Color3 ambient;
    Color3 diffuse;
    Color3 specular;
    float shininess = 0.0f;      // [0, 1]
    float transparency = 0.0f;   // [0, 1]
    std::int32_t shading = 2;    // 0 = wire frame, up to 4

    const MaterialMap& textureMap() const { return maps[textureMapSlot]; }
    const MaterialMap& bumpMap() const { return maps[bumpMapSlot]; }
    const Color3& diffuseColour() const { return diffuse; }
};

class SceneLight : public SceneItem {
public:
    Vec3 position;
    Color3 colour;
    Vec3 spotTarget;
    float hotspot = 0.0f;
    float falloff = 0.0f;
    float outerRange = 1000.0f;
    float innerRange = 100.0f;
};

class SceneCamera : public SceneItem {
public:
    Vec3 position;
    Vec3 target;
    float roll = 0.0f;
    float fieldOfView = 80.0f;   // degrees: 2400 / lens
    float nearRange = 10.0f;
    float farRange = 10000.0f;
};

struct RotationKey {
    float x = 0.0f;      // axis, negated on reading
    float y = 0.0f;
    float z = 0.0f;
    float angle = 0.0f;  // radians, relative to the previous key
    std::uint32_t frame = 0;
};

struct PositionKey {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::uint32_t frame = 0;
};

struct NodeTrack {
    std::vector<Vec4> pivots;               // only the first is used; emptied after loading
    std::vector<RotationKey> rotationKeys;  // emptied after loading
    std::vector<PositionKey> positionKeys;  // emptied after loading
    std::vector<Vec4> rotationFrames;       // max(frameCount, 1): negated axis, summed angle
    std::vector<Vec3> positionFrames;       // max(frameCount, 1)
    Vec3 pivot;                             // first pivot, scaled by the object's axis lengths, negated
    Vec4 baseRotation;                      // the first rotation key as read
};

// The chunk being parsed: `start` is its first data byte, `end` the index just after it.
// A header whose length could not be read, is below the header's own 6 bytes or runs past
// 4 GB is not possible: the loop that meets it ends, so that no loop ever steps backwards.
struct ChunkHeader {
    std::uint16_t id = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    bool possible = true;
};

// Longest animation a scene may claim; longer tracks are cut to it so that an implausible
// track length cannot make the frame arrays exhaust memory.
constexpr std::uint32_t maxFrameCount = 16384;

// A scene and the reader state used while a file is parsed.
class MeshScene {
public:
    MeshScene() = default;
    MeshScene(const MeshScene&) = delete;
    MeshScene& operator=(const MeshScene&) = delete;
    virtual ~MeshScene() = default;

    virtual bool load(const char* path) = 0;
    // The same from bytes already in memory (copied); for tools and tests.
    bool loadBytes(const std::uint8_t* bytes, std::size_t count);
    // Empties objects, lights and materials.
    virtual void reset();

    int objectCount() const { return static_cast<int>(objects.size()); }
    const MeshObject& object(int i) const { return objects[i]; }
    const MeshMaterial& material(int k) const { return materials[k]; }
    // Samples of the baked frames at phase t in [0, 1); the last frame blends into the first.
    Vec3 positionAt(int i, double t) const;
    Vec4 rotationAt(int i, double t) const;
    const Vec4& baseRotation(int i) const { return nodes[i].baseRotation; }
    const Vec3& pivot(int i) const { return nodes[i].pivot; }

    NodeTrack pendingNode;
    std::vector<NodeTrack> nodes;       // node i belongs to object i
    std::uint32_t frameCount = 0;
    std::vector<SceneCamera> cameras;
    std::vector<SceneLight> lights;
    std::vector<MeshObject> objects;
    std::vector<MeshMaterial> materials;
    // Why the last load failed, or what it found wrong with a file it still read (one cut
    // short); empty after a whole file.
    std::string loadProblem;

    // Reader state, empty between loads.
    char currentName[100] = {};
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t size = 0;
    std::uint32_t position = 0;

    // Bounded byte reader over `data`. A read succeeds only when it ends strictly before
    // `size`; otherwise it yields zero and leaves `position` where it was.
    std::uint8_t readByte();
    std::uint16_t readU16();
    std::uint32_t readU32();
    float readFloat();
    // Reads a zero-terminated string into `destination` (which holds `limit` characters);
    // returns its length.
    int readString(char* destination, int limit);
    ChunkHeader readHeader();
    void seek(std::uint32_t index);
    bool findChunk(std::uint16_t wantedId, const ChunkHeader& parent, ChunkHeader& wanted);

    Color3 readColour(const ChunkHeader& holder);
    float readPercentage(const ChunkHeader& holder);
    void readMap(const ChunkHeader& mapChunk, MaterialMap& map);
    std::uint32_t readKeyHeader();

protected:
    // Parses and prepares the `size` bytes in `data`, then releases them; false when they
    // are not a 3DS scene.
    bool parseBuffer();

private:
    bool parse();
    bool readMaterial(const ChunkHeader& chunk);
    void readMeshObject(const ChunkHeader& chunk);
    void readFaceList(const ChunkHeader& chunk, MeshObject& object);
    void readLight(const ChunkHeader& chunk);
    void readCamera(const ChunkHeader& chunk);
    void readNode(const ChunkHeader& chunk);
};

class MeshSceneFile : public MeshScene {
public:
    // Reads the whole file into memory, parses and prepares it; false when the file cannot
    // be read or is not a 3DS scene, leaving the scene empty.
    bool load(const char* path) override;

    // Per object, the texture number of its material textures; filled by loadMesh.
    std::vector<std::int32_t> textureNumbers;
};
