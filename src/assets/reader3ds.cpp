// The 3DS reader: the whole file in one buffer, parsed chunk by chunk through a byte reader
// that never reads outside it. Only the chunks the show's meshes use are read; every other
// chunk is stepped over by its length.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "assets/mesh_model.h"
#include "assets/mesh_preparation.h"
#include "platform/system/input_file.h"

namespace {

// Chunk ids as stored in the file. The underlying type has the width readU16 returns, so an id
// compares directly with header.id. The colour and percent ids are small value holders that turn
// up inside several parents, which is why readColour and readPercentage switch on the holder's own
// id.
enum ChunkId : std::uint16_t {
    mainChunk = 0x4D4D,
    editorChunk = 0x3D3D,
    materialChunk = 0xAFFF,
    materialName = 0xA000,
    materialAmbient = 0xA010,
    materialDiffuse = 0xA020,
    materialSpecular = 0xA030,
    materialShininess = 0xA040,
    materialTransparency = 0xA050,
    materialWireFrame = 0xA085,
    materialShading = 0xA100,
    textureMapChunk = 0xA200,
    textureMap2Chunk = 0xA33A,
    opacityMapChunk = 0xA210,
    reflectionMapChunk = 0xA220,
    bumpMapChunk = 0xA230,
    specularMapChunk = 0xA204,
    mapFileName = 0xA300,
    mapUScale = 0xA354,
    mapVScale = 0xA356,
    mapUOffset = 0xA358,
    mapVOffset = 0xA35A,
    mapRotation = 0xA35C,
    colourFloat = 0x0010,
    colourBytes = 0x0011,
    colourBytesGamma = 0x0012,
    colourFloatGamma = 0x0013,
    percentInt = 0x0030,
    percentFloat = 0x0031,
    namedObject = 0x4000,
    meshChunk = 0x4100,
    vertexList = 0x4110,
    faceList = 0x4120,
    faceMaterialGroup = 0x4130,
    faceSmoothing = 0x4150,
    mappingCoords = 0x4140,
    meshMatrix = 0x4160,
    lightChunk = 0x4600,
    lightSpot = 0x4610,
    lightInnerRange = 0x4659,
    lightOuterRange = 0x465A,
    cameraChunk = 0x4700,
    cameraRanges = 0x4720,
    keyframerChunk = 0xB000,
    objectNode = 0xB002,
    nodeName = 0xB010,
    nodePivot = 0xB013,
    positionTrack = 0xB020,
    rotationTrack = 0xB021,
};

// The sub-chunk loop shared by every chunk that holds sub-chunks: reads headers from the
// current position while they end inside `parent`, hands each to `handle` and steps to its
// end. `handle` returns false to stop the loop early.
template <typename Handle>
void forEachSubChunk(MeshScene& scene, const ChunkHeader& parent, Handle handle) {
    // Starts at the current position, not at parent.start, so readLight, readCamera and
    // readFaceList can take their fixed fields first and then loop over what follows them.
    ChunkHeader header = scene.readHeader();
    while (header.possible && header.end <= parent.end) {
        if (!handle(header)) return;
        // Going to header.end whatever was read lets a handler read too little, or nothing, or
        // even past its chunk without disturbing the next one. A possible header ends at least at
        // its own start, so each step moves forward.
        scene.seek(header.end);
        // Leaves the position on the parent's end rather than six bytes into whatever follows the
        // parent.
        if (header.end >= parent.end) return;
        header = scene.readHeader();
    }
}

float clampUnit(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

constexpr float byteColourScale = 0.003921569f;   // 1 / 255

// Reads `count` bytes little-endian when they end strictly before `size`.
bool readBytes(const std::uint8_t* data, std::uint32_t size, std::uint32_t& position, int count,
               std::uint32_t& value) {
    // The sum is taken in 64 bits so that a position near the 32-bit limit cannot wrap round. With
    // size 10, two bytes at position 7 end at 9 and are read; at position 8 they would end at 10
    // and are refused. A refused read leaves position and value as they were, and callers detect
    // failure by the position standing still.
    if (static_cast<std::uint64_t>(position) + static_cast<std::uint64_t>(count) >= size) return false;
    value = 0;
    // Builds the value by shifts, so the result does not depend on the byte order of the machine:
    // bytes 34 12 give 0x1234.
    for (int i = 0; i < count; ++i) value |= static_cast<std::uint32_t>(data[position + i]) << (8 * i);
    position += static_cast<std::uint32_t>(count);
    return true;
}

}  // namespace

// ---- Byte reader ----

std::uint8_t MeshScene::readByte() {
    std::uint32_t value = 0;
    // A refused read also gives 0, so 0 alone does not tell a real zero byte from the end of the
    // data; readString and readHeader compare positions for that.
    return readBytes(data.get(), size, position, 1, value) ? static_cast<std::uint8_t>(value) : 0;
}

std::uint16_t MeshScene::readU16() {
    std::uint32_t value = 0;
    return readBytes(data.get(), size, position, 2, value) ? static_cast<std::uint16_t>(value) : 0;
}

std::uint32_t MeshScene::readU32() {
    std::uint32_t value = 0;
    return readBytes(data.get(), size, position, 4, value) ? value : 0;
}

float MeshScene::readFloat() {
    std::uint32_t bits = 0;
    if (!readBytes(data.get(), size, position, 4, bits)) return 0.0f;
    float value;
    // Copies the bit pattern; a cast from the integer would convert its numeric value instead.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int MeshScene::readString(char* destination, int limit) {
    // Returns before anything is written to destination, not even a terminator, so callers that
    // use the buffer regardless of the result clear it first.
    if (position >= size || limit < 1) return 0;
    int length = 0;
    for (;;) {
        const std::uint32_t before = position;
        const std::uint8_t byte = readByte();
        // An unmoved position means the data ran out; a zero byte is the ordinary end and has been
        // consumed, so the next read starts right behind the string.
        if (position == before || byte == 0) break;
        // One byte past the limit is consumed and dropped; the rest of the string stays unread.
        if (length >= limit - 1) break;
        destination[length++] = static_cast<char>(byte);
    }
    // The limit counts this terminator: a limit of 20 keeps at most 19 characters, and length is
    // at most limit - 1 here.
    destination[length] = '\0';
    return length;
}

// Reads the six header bytes, a 16-bit id and a 32-bit length, and leaves the position at the
// chunk's data, which is header.start. Handlers rely on this when they read without seeking.
ChunkHeader MeshScene::readHeader() {
    ChunkHeader header;
    header.id = readU16();
    const std::uint32_t lengthAt = position;
    const std::uint32_t length = readU32();
    header.start = position;
    // The length could not be read. The end is set before the start and the header marked
    // impossible, which stops both forEachSubChunk and findChunk.
    if (position == lengthAt) {
        header.end = header.start - 6;
        header.possible = false;
        return header;
    }
    // The stored length includes the six header bytes already consumed. A header at 100 with
    // length 20 has its data at 106 and ends at 106 + 20 - 6 = 120.
    const std::uint64_t end = static_cast<std::uint64_t>(header.start) + length - 6;
    header.end = static_cast<std::uint32_t>(end);
    // A length under 6 would end before its own data and could send a loop backwards. An end
    // beyond size is allowed here, so a file cut short can still be walked; seek limits the
    // position.
    header.possible = length >= 6 && end <= std::numeric_limits<std::uint32_t>::max();
    return header;
}

void MeshScene::seek(std::uint32_t index) {
    if (index < size) {
        position = index;
    } else {
        // From the last byte on, readBytes refuses any read, so seeking beyond the data makes the
        // following reads return 0 and the following header impossible.
        position = size == 0 ? 0 : size - 1;
    }
}

// Searches forward from the current position among siblings, without descending into them. On
// success the position is at the found chunk's data, so a caller looking for the next match must
// first seek to the chunk's end. On failure `wanted` is unchanged.
bool MeshScene::findChunk(std::uint16_t wantedId, const ChunkHeader& parent, ChunkHeader& wanted) {
    if (position >= parent.end) return false;
    ChunkHeader header = readHeader();
    while (header.id != wantedId) {
        if (!header.possible || header.end > parent.end) return false;
        seek(header.end);
        if (header.end >= parent.end) return false;
        header = readHeader();
    }
    if (!header.possible) return false;
    wanted = header;
    return true;
}

// ---- Value readers ----

Color3 MeshScene::readColour(const ChunkHeader& holder) {
    // Seeking to the holder makes the result independent of where the caller stands. An id that
    // holds no colour yields the default Color3.
    seek(holder.start);
    Color3 colour;
    switch (holder.id) {
    case colourBytes:
    case colourBytesGamma:
        colour.red = readByte() * byteColourScale;
        colour.green = readByte() * byteColourScale;
        colour.blue = readByte() * byteColourScale;
        break;
    case colourFloat:
    case colourFloatGamma:
        colour.red = readFloat();
        colour.green = readFloat();
        colour.blue = readFloat();
        break;
    default:
        break;
    }
    return colour;
}

float MeshScene::readPercentage(const ChunkHeader& holder) {
    seek(holder.start);
    switch (holder.id) {
    case percentInt:
        // The integer form is a signed whole percentage, so 50 becomes 0.5; the float form below
        // is returned unscaled.
        return static_cast<float>(static_cast<std::int16_t>(readU16())) * 0.01f;
    case percentFloat:
        return readFloat();
    default:
        return 0.0f;
    }
}

void MeshScene::readMap(const ChunkHeader& mapChunk, MaterialMap& map) {
    seek(mapChunk.start);
    forEachSubChunk(*this, mapChunk, [&](const ChunkHeader& header) {
        switch (header.id) {
        case percentInt:
        case percentFloat:
            map.amount = readPercentage(header);
            break;
        case mapFileName: {
            char name[20] = {};
            readString(name, 20);
            // Copies the whole cleared buffer, padding zeros included, so nothing of an earlier
            // name remains. map.fileName must have room for 20 bytes.
            std::memcpy(map.fileName, name, sizeof name);
            break;
        }
        case mapUScale: map.uScale = readFloat(); break;
        case mapVScale: map.vScale = readFloat(); break;
        case mapUOffset: map.uOffset = readFloat(); break;
        case mapVOffset: map.vOffset = readFloat(); break;
        case mapRotation: map.rotation = readFloat(); break;
        default: break;
        }
        return true;
    });
}

// Consumes everything in front of a key's values, so the caller can read those next. With flags
// 0x0003, two floats are skipped and the position moves 4 + 2 + 8 = 14 bytes. The spline floats
// are dropped; only the frame number is returned.
std::uint32_t MeshScene::readKeyHeader() {
    const std::uint32_t frame = readU32();
    const std::uint16_t flags = readU16();
    // Tension, continuity, bias, ease to, ease from: one optional float each.
    for (int bit = 0; bit < 5; ++bit) {
        if (flags & (1u << bit)) readFloat();
    }
    return frame;
}

// ---- Scene chunks ----

bool MeshScene::readMaterial(const ChunkHeader& chunk) {
    MeshMaterial material;
    bool discarded = false;
    forEachSubChunk(*this, chunk, [&](const ChunkHeader& header) {
        switch (header.id) {
        case materialName: {
            char name[30] = {};
            readString(name, 30);
            material.setName(name);
            break;
        }
        case materialAmbient: material.ambient = readColour(readHeader()); break;
        case materialDiffuse: material.diffuse = readColour(readHeader()); break;
        case materialSpecular: material.specular = readColour(readHeader()); break;
        case materialShininess: material.shininess = clampUnit(readPercentage(readHeader())); break;
        case materialTransparency: material.transparency = clampUnit(readPercentage(readHeader())); break;
        case materialWireFrame: material.shading = 0; break;
        case materialShading: {
            const std::int16_t shading = static_cast<std::int16_t>(readU16());
            // Values outside 0 to 4 leave the shading as it was. This chunk and the wire frame
            // chunk set the same field, so whichever comes later in the file wins.
            if (shading >= 0 && shading <= 4) material.shading = shading;
            break;
        }
        case textureMapChunk: readMap(header, material.maps[textureMapSlot]); break;
        case textureMap2Chunk: readMap(header, material.maps[textureMap2Slot]); break;
        case opacityMapChunk: readMap(header, material.maps[opacityMapSlot]); break;
        case bumpMapChunk: readMap(header, material.maps[bumpMapSlot]); break;
        case specularMapChunk: readMap(header, material.maps[specularMapSlot]); break;
        case reflectionMapChunk: {
            // Only the amount, and "auto" for an automatic reflection, are kept.
            MaterialMap& map = material.maps[reflectionMapSlot];
            // Unlike the other maps, this one is read by position: the first sub-chunk is taken as
            // the amount and the second must be the file name. If it is not, the whole material is
            // discarded.
            const ChunkHeader amount = readHeader();
            map.amount = readPercentage(amount);
            seek(amount.end);
            const ChunkHeader next = readHeader();
            if (next.id != mapFileName) {
                discarded = true;
                return false;
            }
            char name[30] = {};
            if (readString(name, 30) == 0) std::strcpy(map.fileName, "auto");
            break;
        }
        default:
            break;
        }
        return true;
    });
    if (discarded) return false;
    // The index is the material's place in the list, taken just before it is appended, so a
    // discarded material leaves no gap. Faces refer to materials by this number.
    material.index = static_cast<std::uint32_t>(materials.size());
    materials.push_back(std::move(material));
    return true;
}

void MeshScene::readFaceList(const ChunkHeader& chunk, MeshObject& object) {
    const std::uint16_t count = readU16();
    object.faces.assign(count, MeshFace{});
    // Sized along with the faces so that both have one entry per face; the triangles are not
    // filled here.
    object.triangles.assign(count, TriangleIndices{});
    for (MeshFace& face : object.faces) {
        face.a = readU16();
        face.b = readU16();
        face.c = readU16();
        readU16();   // edge visibility flags, not used
    }
    forEachSubChunk(*this, chunk, [&](const ChunkHeader& header) {
        if (header.id == faceMaterialGroup) {
            char name[20] = {};
            readString(name, 20);
            const MeshMaterial* found = nullptr;
            // The first material of that name wins. This works only because parse reads all
            // materials before any mesh.
            for (const MeshMaterial& material : materials) {
                if (material.name() == name) {
                    found = &material;
                    break;
                }
            }
            if (found == nullptr) return true;   // a group naming no material is skipped
            const std::int32_t index = static_cast<std::int32_t>(found->index);
            object.materialIds.push_back(index);
            const std::uint16_t groupSize = readU16();
            for (std::uint32_t k = 0; k < groupSize; ++k) {
                const std::uint16_t face = readU16();
                // A face number beyond the list is ignored, but it has still been read, so the
                // rest of the group stays aligned. A face named by several groups keeps the last
                // one's material.
                if (face < object.faces.size()) object.faces[face].materialIndex = index;
            }
        } else if (header.id == faceSmoothing) {
            // One 32-bit mask per face, in face order. Where the data runs out, the remaining
            // faces get 0.
            for (MeshFace& face : object.faces) face.smoothing = readU32();
        }
        return true;
    });
}

void MeshScene::readMeshObject(const ChunkHeader& chunk) {
    MeshObject object;
    object.setName(currentName);
    forEachSubChunk(*this, chunk, [&](const ChunkHeader& header) {
        switch (header.id) {
        case vertexList: {
            const std::uint16_t count = readU16();
            object.resizeVertices(count);
            object.vertexCountRead = count;
            for (Vec3& p : object.positions) {
                p.x = readFloat();
                p.y = readFloat();
                p.z = readFloat();
            }
            break;
        }
        case faceList:
            readFaceList(header, object);
            break;
        case mappingCoords: {
            const std::uint16_t count = readU16();
            // Coordinates may come before the vertices, in which case their count sizes the
            // object. Otherwise the vertex list has set the size, and surplus coordinates are read
            // but dropped.
            if (object.positions.empty()) object.resizeVertices(count);
            for (std::uint32_t k = 0; k < count; ++k) {
                // Items of a braced list are evaluated left to right, so the first float goes to
                // the first member. Function arguments would not guarantee that order.
                const Vec2 uv{readFloat(), readFloat()};
                if (k < object.texCoords.size()) {
                    object.texCoords[k] = uv;
                    object.texCoords2[k] = uv;
                }
            }
            break;
        }
        case meshMatrix:
            for (int row = 0; row < 4; ++row) {
                // The file holds four rows of three floats, the matrix four rows of four. Row 2,
                // column 1 goes to index 9; the missing fourth column is filled with 0, 0, 0, 1.
                for (int column = 0; column < 3; ++column) object.localMatrix[4 * row + column] = readFloat();
                object.localMatrix[4 * row + 3] = row == 3 ? 1.0f : 0.0f;
            }
            break;
        default:
            break;
        }
        return true;
    });
    objects.push_back(std::move(object));
}

namespace {

Vec3 readVec3(MeshScene& scene) {
    Vec3 v;
    v.x = scene.readFloat();
    v.y = scene.readFloat();
    v.z = scene.readFloat();
    return v;
}

}  // namespace

void MeshScene::readLight(const ChunkHeader& chunk) {
    SceneLight light;
    light.setName(currentName);
    // The position is stored ahead of the sub-chunks without a header of its own, so it has to be
    // read before the loop starts.
    light.position = readVec3(*this);
    forEachSubChunk(*this, chunk, [&](const ChunkHeader& header) {
        switch (header.id) {
        case colourFloat:
        case colourBytes:
        case colourBytesGamma:
        case colourFloatGamma:
            light.colour = readColour(header);
            break;
        case lightSpot:
            light.spotTarget = readVec3(*this);
            light.hotspot = readFloat();
            light.falloff = readFloat();
            break;
        case lightInnerRange: light.innerRange = readFloat(); break;
        case lightOuterRange: light.outerRange = readFloat(); break;
        default: break;
        }
        return true;
    });
    lights.push_back(std::move(light));
}

void MeshScene::readCamera(const ChunkHeader& chunk) {
    SceneCamera camera;
    camera.setName(currentName);
    camera.position = readVec3(*this);
    camera.target = readVec3(*this);
    camera.roll = readFloat();
    // A lens of 48 gives a field of view of 2400 / 48 = 50. A lens that cannot be read comes back
    // as 0 and is treated like a stored 0.
    const float lens = readFloat();
    // A lens of 0 has no field of view; the camera keeps its default.
    if (lens != 0.0f) camera.fieldOfView = 2400.0f / lens;
    forEachSubChunk(*this, chunk, [&](const ChunkHeader& header) {
        if (header.id == cameraRanges) {
            camera.nearRange = readFloat();
            camera.farRange = readFloat();
        }
        return true;
    });
    cameras.push_back(std::move(camera));
}

// Fills pendingNode, which parse has cleared. Without a name, or with a name no object read so far
// carries, it returns early and parse appends the node empty. Each search seeks back to
// chunk.start, since findChunk only looks forward and the sub-chunks may come in any order.
void MeshScene::readNode(const ChunkHeader& chunk) {
    ChunkHeader header;
    seek(chunk.start);
    if (!findChunk(nodeName, chunk, header)) return;
    char name[19] = {};
    readString(name, 19);
    bool namesObject = false;
    for (const MeshObject& object : objects) namesObject = namesObject || object.name() == name;
    if (!namesObject) return;

    seek(chunk.start);
    if (findChunk(nodePivot, chunk, header)) {
        const Vec3 p = readVec3(*this);
        pendingNode.pivots.push_back(Vec4{p.x, p.y, p.z, 0.0f});
    }

    // Keys are read while they start inside the track; a key of which nothing could be read
    // lies past the end of the file and ends the track, however many keys it announced.
    seek(chunk.start);
    if (findChunk(positionTrack, chunk, header)) {
        readU16();
        readU32();
        const std::uint32_t trackLength = readU32();
        // frameCount grows to the longest position track of all nodes: 100 so far and a track of
        // 250 give 250. A result that is below 1 when taken as signed, such as 0 or 0xFFFFFFFF,
        // becomes 1, and maxFrameCount is the upper bound. The rotation track's length is skipped
        // and has no say.
        std::uint32_t larger = frameCount > trackLength ? frameCount : trackLength;
        if (static_cast<std::int32_t>(larger) < 1) larger = 1;
        frameCount = larger > maxFrameCount ? maxFrameCount : larger;
        const std::uint32_t keyCount = readU32();
        for (std::uint32_t k = 0; k < keyCount && position < header.end; ++k) {
            const std::uint32_t keyStart = position;
            PositionKey key;
            key.frame = readKeyHeader();
            key.x = readFloat();
            key.y = readFloat();
            key.z = readFloat();
            if (position == keyStart) break;
            pendingNode.positionKeys.push_back(key);
        }
    }

    seek(chunk.start);
    if (findChunk(rotationTrack, chunk, header)) {
        readU16();
        readU32();
        readU32();
        const std::uint32_t keyCount = readU32();
        for (std::uint32_t k = 0; k < keyCount && position < header.end; ++k) {
            const std::uint32_t keyStart = position;
            RotationKey key;
            key.frame = readKeyHeader();
            key.angle = readFloat();
            // The axis is negated and the angle kept, which turns the rotation the other way
            // round.
            key.x = -readFloat();
            key.y = -readFloat();
            key.z = -readFloat();
            if (position == keyStart) break;
            pendingNode.rotationKeys.push_back(key);
        }
    }
    seek(chunk.start);
}

// Works in a fixed order: materials, then objects that look them up by name, then nodes that look
// up objects by name, then prepareScene. A file cut short still returns true with loadProblem set,
// so success alone does not mean the file was whole.
bool MeshScene::parse() {
    position = 0;
    const ChunkHeader main = readHeader();
    ChunkHeader editor;
    if (main.id != mainChunk || !main.possible) {
        loadProblem = "not a 3DS file (no main chunk at its start)";
        return false;
    }
    if (!findChunk(editorChunk, main, editor)) {
        loadProblem = "a 3DS file without a scene (no editor chunk)";
        return false;
    }
    // What a cut file still holds is read, but the file is not what was made.
    if (main.end > size) loadProblem = "the file is cut short: it ends before its last chunk does";

    // All materials first, so that every mesh finds the materials its groups name.
    ChunkHeader chunk;
    seek(editor.start);
    while (findChunk(materialChunk, editor, chunk)) {
        readMaterial(chunk);
        seek(chunk.end);
    }

    seek(editor.start);
    while (findChunk(namedObject, editor, chunk)) {
        readString(currentName, 99);
        // Only the first sub-chunk after the name is looked at; it decides whether this is a mesh,
        // a light or a camera. currentName passes the name to the reader chosen.
        const ChunkHeader kind = readHeader();
        if (kind.possible) {
            switch (kind.id) {
            case meshChunk: readMeshObject(kind); break;
            case lightChunk: readLight(kind); break;
            case cameraChunk: readCamera(kind); break;
            default: break;   // hidden objects and other kinds
            }
        }
        seek(chunk.end);
    }

    seek(main.start);
    ChunkHeader keyframer;
    // The keyframer is optional. Without it no nodes are added here, and prepareScene provides
    // empty ones for the objects.
    if (findChunk(keyframerChunk, main, keyframer)) {
        seek(keyframer.start);
        while (findChunk(objectNode, keyframer, chunk)) {
            // The same pendingNode serves every node chunk and is copied into the list, so the
            // keys of the node before must go first.
            pendingNode.pivots.clear();
            pendingNode.rotationKeys.clear();
            pendingNode.positionKeys.clear();
            readNode(chunk);
            seek(chunk.end);
            nodes.push_back(pendingNode);
        }
    }

    prepareScene(*this);

    position = 0;
    currentName[0] = '\0';
    // The raw keys are needed only until prepareScene has run. Indexing nodes by object number
    // relies on prepareScene having given each object a node.
    for (int i = 0; i < objectCount(); ++i) {
        nodes[i].pivots.clear();
        nodes[i].rotationKeys.clear();
        nodes[i].positionKeys.clear();
    }
    return true;
}

bool MeshSceneFile::load(const char* path) {
    loadProblem.clear();
    std::FILE* file = os::openInputFile(path, &loadProblem);
    if (file == nullptr) return false;
    bool read = false;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long length = std::ftell(file);
        // Positions and sizes in the reader are 32-bit, so longer files are refused, as are empty
        // ones and a failed ftell, which returns -1.
        if (length > 0 && static_cast<unsigned long>(length) < std::numeric_limits<std::uint32_t>::max() &&
            std::fseek(file, 0, SEEK_SET) == 0) {
            // A failed allocation gives null instead of throwing, and then counts as not read. The
            // size is set only once the whole file is in the buffer.
            data.reset(new (std::nothrow) std::uint8_t[length]());
            read = data && std::fread(data.get(), 1, static_cast<std::size_t>(length), file) ==
                               static_cast<std::size_t>(length);
            if (read) size = static_cast<std::uint32_t>(length);
        }
    }
    // Has to be asked before fclose, after which the stream may no longer be used.
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (!read) {
        data.reset();
        size = 0;
        loadProblem = readError ? "the file cannot be read" : "the file is empty or cannot be read whole";
        return false;
    }

    return parseBuffer();
}

bool MeshScene::loadBytes(const std::uint8_t* bytes, std::size_t count) {
    loadProblem.clear();
    if (bytes == nullptr || count == 0 || count >= std::numeric_limits<std::uint32_t>::max()) {
        loadProblem = "no bytes";
        return false;
    }
    data.reset(new (std::nothrow) std::uint8_t[count]);
    if (!data) return false;
    // The bytes are copied, so the caller keeps its buffer and may release it once this returns.
    std::memcpy(data.get(), bytes, count);
    size = static_cast<std::uint32_t>(count);
    return parseBuffer();
}

bool MeshScene::parseBuffer() {
    // Runs after the callers have set data and size, so reset must leave those two alone or parse
    // would find nothing to read.
    reset();
    bool parsed = false;
    try {
        parsed = parse();
    } catch (const std::bad_alloc&) {
        // A file announcing more than memory holds loads as an empty scene.
        loadProblem = "it announces more than memory holds";
        reset();
        nodes.clear();
        cameras.clear();
        frameCount = 0;
        parsed = false;
    }
    // Reached after success, refusal and lack of memory alike: the file buffer lives no longer
    // than the parse, and with size 0 any later read returns 0.
    data.reset();
    size = 0;
    position = 0;
    currentName[0] = '\0';
    return parsed;
}
