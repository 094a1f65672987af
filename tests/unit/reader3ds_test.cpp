// The 3DS reader: the bounded byte reader, strings and headers, materials, meshes, nodes and
// tracks, and files that are cut short or carry impossible chunk lengths.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "assets/mesh_model.h"
#include "support/mesh_files.h"
#include "support/writer3ds.h"

using meshtest::fileWith;
using meshtest::loadBytes;
using writer3ds::ChunkWriter;

namespace {

// Puts the bytes straight into the scene without going through load, so a test can call the byte
// readers one at a time from a position it sets. The scene owns the copy, and size is the exact
// byte count because the readers' bounds depend on it.
void setBuffer(MeshScene& scene, const std::vector<std::uint8_t>& bytes) {
    scene.data.reset(new std::uint8_t[bytes.size()]);
    std::memcpy(scene.data.get(), bytes.data(), bytes.size());
    scene.size = static_cast<std::uint32_t>(bytes.size());
    scene.position = 0;
}

// The smallest mesh with a face. It sets no smoothing, texture coordinates, groups or matrix, so
// tests that load it also see what the reader fills in for data the file leaves out.
writer3ds::Mesh triangle(const std::string& name) {
    writer3ds::Mesh m;
    m.name = name;
    m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    m.faces = {{0, 1, 2}};
    return m;
}

}  // namespace

// A value is read only if it ends strictly before the end of the buffer. In these 8 bytes a u32 at
// 3 ends at 7 and is read, while one at 4 ends at 8 and gives zero without moving the position.
// The last byte can therefore never be read, which is why several fixtures below write a spare
// byte after the value they check.
TEST(ByteReader, ReadsOnlyValuesEndingBeforeTheLastByte) {
    struct Case {
        const char* what;
        std::uint32_t at;
        int width;
        std::uint32_t value;
        std::uint32_t positionAfter;
    };
    // Values are little-endian: the four bytes from offset 3 are 4, 5, 6, 7 and give 0x07060504.
    const Case cases[] = {
        {"u32 with a byte to spare", 3, 4, 0x07060504, 7},
        {"u32 ending exactly at the end", 4, 4, 0, 4},
        {"u16 with a byte to spare", 5, 2, 0x0706, 7},
        {"u16 ending exactly at the end", 6, 2, 0, 6},
        {"byte before the last", 6, 1, 0x07, 7},
        {"the last byte", 7, 1, 0, 7},
        {"past the end", 9, 4, 0, 9},
    };
    MeshSceneFile scene;
    setBuffer(scene, {1, 2, 3, 4, 5, 6, 7, 8});
    for (const Case& c : cases) {
        scene.position = c.at;
        std::uint32_t value = 0;
        if (c.width == 1) value = scene.readByte();
        if (c.width == 2) value = scene.readU16();
        if (c.width == 4) value = scene.readU32();
        EXPECT_EQ(value, c.value) << c.what;
        EXPECT_EQ(scene.position, c.positionAfter) << c.what;
    }
    // Floats keep the same bound as the integers: a refused read gives 0 and leaves the position
    // alone.
    scene.position = 4;
    EXPECT_EQ(scene.readFloat(), 0.0f);
    EXPECT_EQ(scene.position, 4u);
}

// A seek to or past the size stops at size - 1, here 3. No read succeeds from there, so a chunk
// end far outside the file leads to zeros rather than to memory beyond the buffer.
TEST(ByteReader, SeekClampsToTheLastByte) {
    MeshSceneFile scene;
    setBuffer(scene, {1, 2, 3, 4});
    scene.seek(2);
    EXPECT_EQ(scene.position, 2u);
    scene.seek(4);
    EXPECT_EQ(scene.position, 3u);
    scene.seek(0xFFFFFFFFu);
    EXPECT_EQ(scene.position, 3u);
}

// The limit counts the terminator, so at most limit - 1 characters are stored, and the returned
// length is the stored one. At limit 20 the 25-character name keeps 19 characters but 20 bytes are
// consumed: the twentieth is read and dropped, and the next read starts in the middle of the name.
// In "xyz" the last byte cannot be read, so the string ends as "xy" at position 2.
TEST(ByteReader, ReadStringStopsAtTheLimitAndLeavesTheRestUnread) {
    struct Case {
        const char* what;
        std::string bytes;   // the buffer, zero bytes included
        int limit;
        std::string stored;
        std::uint32_t positionAfter;
    };
    const std::string name25 = "abcdefghijklmnopqrstuvwxy";
    const Case cases[] = {
        {"short string", std::string("abc\0zz", 6), 20, "abc", 4},
        {"empty string", std::string("\0zz", 3), 20, "", 1},
        {"25 characters at limit 20", name25 + std::string("\0zz", 3), 20, name25.substr(0, 19), 20},
        {"exactly limit - 1 characters", std::string("abcd\0zz", 7), 5, "abcd", 5},
        {"unterminated at the end of the buffer", "xyz", 20, "xy", 2},
    };
    for (const Case& c : cases) {
        MeshSceneFile scene;
        setBuffer(scene, std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()));
        char destination[64];
        // Filled with a visible character so that the terminator has to come from readString and
        // not from zeros that happened to be there.
        std::memset(destination, '#', sizeof destination);
        const int length = scene.readString(destination, c.limit);
        EXPECT_EQ(std::string(destination), c.stored) << c.what;
        EXPECT_EQ(length, static_cast<int>(c.stored.size())) << c.what;
        EXPECT_EQ(scene.position, c.positionAfter) << c.what;
    }

    // With the position already at the size not even one byte can be read. The result is 0 and the
    // destination keeps its old text, unlike the empty string above, which stores a terminator. A
    // caller that needs an empty result here must clear the destination first.
    MeshSceneFile scene;
    setBuffer(scene, {'a', 0});
    scene.position = 2;
    char destination[8] = "keep";
    EXPECT_EQ(scene.readString(destination, 8), 0);
    EXPECT_STREQ(destination, "keep");
}

// The end is the position after the header plus the length minus 6, the size of a full header. The
// first header gives 6 + 32 - 6 = 32 and counts as possible although the buffer has only 10 bytes,
// so that flag does not promise that the content is all there. In the second, only two bytes of
// the length remain, so it reads as 0 without moving: the end is 8 + 0 - 6 = 2, before the chunk's
// own start, and the header is not possible.
TEST(ByteReader, HeaderWithoutLengthEndsBeforeItsStart) {
    MeshSceneFile scene;
    setBuffer(scene, {0x4D, 0x4D, 0x20, 0x00, 0x00, 0x00, 0x10, 0x00, 0x01, 0x00});
    const ChunkHeader whole = scene.readHeader();
    EXPECT_EQ(whole.id, 0x4D4D);
    EXPECT_EQ(whole.start, 6u);
    EXPECT_EQ(whole.end, 32u);
    EXPECT_TRUE(whole.possible);
    const ChunkHeader cut = scene.readHeader();
    EXPECT_EQ(cut.id, 0x0010);
    EXPECT_EQ(cut.start, 8u);
    EXPECT_EQ(cut.end, 2u);
    EXPECT_FALSE(cut.possible);
}

// A key header is a frame number and a flag word in which each set bit announces one float. 0x0009
// has two bits set, so the floats 111 and 222 are skipped and the next read gives the key's own
// first value. If the skip count were wrong, every later value of the track would be read from the
// wrong place.
TEST(ByteReader, KeyHeaderSkipsTheAnnouncedFloats) {
    ChunkWriter w;
    w.u32(42);
    w.u16(0x0009);   // tension and ease to
    w.f32(111.0f);
    w.f32(222.0f);
    w.f32(3.5f);
    // Without this byte 3.5 would end exactly at the end of the buffer and read as 0.
    w.u8(0);
    MeshSceneFile scene;
    setBuffer(scene, w.bytes);
    EXPECT_EQ(scene.readKeyHeader(), 42u);
    EXPECT_EQ(scene.readFloat(), 3.5f);
}

// Three ways to be refused: a main chunk without an editor chunk, a wrong outer id, and a file too
// short to hold a header. A refused load must also release the buffer and set the size back to 0.
TEST(Reader, RejectsWhatIsNotASceneFile) {
    ChunkWriter noEditor;
    noEditor.chunk(0x4D4D, [&] { noEditor.chunk(0xB000, [] {}); });
    ChunkWriter wrongMain;
    wrongMain.chunk(0x3D3D, [&] { wrongMain.chunk(0x3D3D, [] {}); });
    const std::vector<std::vector<std::uint8_t>> files = {noEditor.bytes, wrongMain.bytes, {0x4D}};
    for (const auto& bytes : files) {
        MeshSceneFile scene;
        EXPECT_FALSE(loadBytes(scene, bytes));
        EXPECT_EQ(scene.objectCount(), 0);
        EXPECT_EQ(scene.size, 0u);
        EXPECT_FALSE(scene.data);
    }
    // One scene takes two failed loads in a row, a path that does not exist and an empty file, and
    // must still hold no objects.
    MeshSceneFile scene;
    EXPECT_FALSE(scene.load("no/such/file.3ds"));
    const std::string empty = meshtest::tempPath("empty");
    ASSERT_TRUE(writer3ds::writeFile(empty, {}));
    EXPECT_FALSE(scene.load(empty.c_str()));
    EXPECT_EQ(scene.objectCount(), 0);
}

// Four materials go in and three come out. Between them they cover both colour holder kinds,
// clamping, an unknown shading kind, the name cut and the three ways a reflection map is treated.
TEST(Reader, ReadsMaterialsWithTheirHoldersClampsAndShading) {
    const std::string name25 = "abcdefghijklmnopqrstu.JPG";
    const auto bytes = fileWith([&](ChunkWriter& w) {
        w.chunk(0xAFFF, [&] {
            w.chunk(0xA000, [&] { w.str("first"); });
            w.chunk(0xA020, [&] {   // two holders: only the first counts
                // Byte colours are divided by 255, so 51 becomes 0.2. The second holder would turn
                // the colour green if it replaced the first; for lights the rule is the opposite
                // and the last holder counts.
                w.chunk(0x0011, [&] { w.u8(255); w.u8(0); w.u8(51); });
                w.chunk(0x0012, [&] { w.u8(0); w.u8(255); w.u8(0); });
            });
            w.chunk(0xA010, [&] { w.chunk(0x0013, [&] { w.f32(0.25f); w.f32(0.5f); w.f32(0.75f); }); });
            // Written as an unsigned word but read as signed hundredths: -20 becomes -0.2, which
            // is then clamped to 0. Read as unsigned it would be 655.16 and clamp to 1 instead.
            w.chunk(0xA040, [&] { w.chunk(0x0030, [&] { w.u16(static_cast<std::uint16_t>(-20)); }); });
            w.chunk(0xA050, [&] { w.chunk(0x0031, [&] { w.f32(1.5f); }); });
            w.chunk(0xA100, [&] { w.u16(7); });
            // Only the u scale is given, so the v scale checked below must come from the default
            // of 1. The amount 40 is in hundredths and becomes 0.4.
            w.chunk(0xA200, [&] {
                w.chunk(0x0030, [&] { w.u16(40); });
                w.chunk(0xA300, [&] { w.str(name25); });
                w.chunk(0xA354, [&] { w.f32(2.0f); });
                w.chunk(0xA35C, [&] { w.f32(30.0f); });
            });
            w.chunk(0xA230, [&] { w.chunk(0xA300, [&] { w.str("bump.jpg"); }); });
        });
        w.chunk(0xAFFF, [&] {
            w.chunk(0xA000, [&] { w.str("second"); });
            w.chunk(0xA100, [&] { w.u16(3); });
            w.chunk(0xA220, [&] {   // automatic reflection
                w.chunk(0x0030, [&] { w.u16(60); });
                // An empty name is not the same as no name: here the map is kept under the name
                // "auto", while the last material, whose map has no name chunk at all, is dropped
                // whole.
                w.chunk(0xA300, [&] { w.str(""); });
            });
        });
        w.chunk(0xAFFF, [&] {
            w.chunk(0xA000, [&] { w.str("wire"); });
            w.chunk(0xA085, [] {});
            w.chunk(0xA220, [&] { w.chunk(0x0030, [&] { w.u16(10); }); w.chunk(0xA300, [&] { w.str("sky.jpg"); }); });
        });
        w.chunk(0xAFFF, [&] {   // a reflection map without a name: the material is dropped
            w.chunk(0xA000, [&] { w.str("discarded"); });
            w.chunk(0xA220, [&] { w.chunk(0x0030, [&] { w.u16(10); }); w.chunk(0xA351, [&] { w.u16(0); }); });
        });
    });
    MeshSceneFile scene;
    ASSERT_TRUE(loadBytes(scene, bytes));
    ASSERT_EQ(scene.materials.size(), 3u);

    const MeshMaterial& first = scene.material(0);
    EXPECT_EQ(first.name(), "first");
    EXPECT_EQ(first.index, 0u);
    EXPECT_FLOAT_EQ(first.diffuse.red, 1.0f);
    EXPECT_FLOAT_EQ(first.diffuse.green, 0.0f);
    EXPECT_FLOAT_EQ(first.diffuse.blue, 0.2f);
    EXPECT_FLOAT_EQ(first.ambient.green, 0.5f);
    EXPECT_EQ(first.shininess, 0.0f);       // -0.2 clamped
    EXPECT_EQ(first.transparency, 1.0f);    // 1.5 clamped
    EXPECT_EQ(first.shading, 2);            // 7 is no shading kind
    // The map name is cut to 19 characters, which here loses the extension as well, so a long file
    // name no longer matches the file on disk.
    EXPECT_STREQ(first.textureMap().fileName, name25.substr(0, 19).c_str());
    EXPECT_FLOAT_EQ(first.textureMap().amount, 0.4f);
    EXPECT_EQ(first.textureMap().uScale, 2.0f);
    EXPECT_EQ(first.textureMap().vScale, 1.0f);
    EXPECT_EQ(first.textureMap().rotation, 30.0f);
    EXPECT_STREQ(first.bumpMap().fileName, "bump.jpg");

    const MeshMaterial& second = scene.material(1);
    EXPECT_EQ(second.index, 1u);
    EXPECT_EQ(second.shading, 3);
    EXPECT_STREQ(second.maps[reflectionMapSlot].fileName, "auto");
    EXPECT_FLOAT_EQ(second.maps[reflectionMapSlot].amount, 0.6f);

    const MeshMaterial& wire = scene.material(2);
    EXPECT_EQ(wire.name(), "wire");
    EXPECT_EQ(wire.shading, 0);
    EXPECT_STREQ(wire.maps[reflectionMapSlot].fileName, "");   // a named reflection map is not stored
}

// Names are cut where the reader's fields end: a material keeps 29 characters, a face group
// names its material with 19 and a keyframer node its object with 18. A longer group or node
// name no longer matches, and what it belongs to goes without it.
TEST(Reader, NamesAreCutAtTheirLimits) {
    // Longer than the longest case, so each prefix is a distinct name of exactly the wanted
    // length.
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    const struct {
        int length;
        bool groupFound;   // a material of this name, and a face group naming it
        bool nodeFound;    // an object of this name, and a node naming it
    } cases[] = {{18, true, true}, {19, true, false}, {20, false, false}, {29, false, false}, {30, false, false}};
    // Each length is written as the name of the material, the object, the face group and the node
    // at once, so a lookup fails only through the cut. At 19 the group still matches its material,
    // but the node keeps 18 characters and misses its object; at 20 both miss.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " characters");
        const std::string name = letters.substr(0, size_t(c.length));
        writer3ds::Scene s;
        s.materials = {{name, {1, 0, 0}, "", ""}};
        writer3ds::Mesh mesh = triangle(name);
        mesh.groups = {{name, {0}}};
        s.meshes = {mesh};
        writer3ds::Node node;
        node.name = name;
        node.hasPositionTrack = true;
        node.trackLength = 10;
        // A key away from the origin makes the pairing visible: y is 2 if the node found its
        // object and 0 if it did not.
        node.positionKeys = {{0, 1, 2, 3}};
        s.nodes = {node};
        MeshSceneFile scene;
        ASSERT_TRUE(loadBytes(scene, writer3ds::writeScene(s).bytes));
        ASSERT_EQ(scene.materials.size(), 1u);
        // Only the 30-character case is cut here. The object's name is expected whole at every
        // length, so its field is longer than the material's.
        EXPECT_EQ(scene.material(0).name(), name.substr(0, 29));
        ASSERT_EQ(scene.objectCount(), 1);
        EXPECT_EQ(scene.object(0).name(), name);
        EXPECT_EQ(scene.object(0).materialIds, c.groupFound ? std::vector<std::int32_t>{0} : std::vector<std::int32_t>{});
        EXPECT_EQ(scene.positionAt(0, 0.0).y, c.nodeFound ? 2.0f : 0.0f);
    }
}

// The holder's id decides how its content is read: 0x0030 is a signed word over 100, 0x0031 a
// float taken as it is, and an unknown id gives 0. No clamping happens at this level; -0.2 comes
// back negative and the material code limits it.
TEST(Reader, PercentageHoldersReadSignedHundredthsAndFloats) {
    MeshSceneFile scene;
    ChunkWriter w;
    w.chunk(0x0030, [&] { w.u16(static_cast<std::uint16_t>(-20)); });
    w.chunk(0x0031, [&] { w.f32(0.75f); });
    w.chunk(0x0099, [&] { w.f32(0.75f); });
    // Keeps the unknown holder's float readable, so that its result of 0 comes from the id and not
    // from the bound at the end of the buffer.
    w.u8(0);
    setBuffer(scene, w.bytes);
    const ChunkHeader integer = scene.readHeader();
    EXPECT_FLOAT_EQ(scene.readPercentage(integer), -0.2f);
    scene.seek(integer.end);
    const ChunkHeader real = scene.readHeader();
    EXPECT_EQ(scene.readPercentage(real), 0.75f);
    scene.seek(real.end);
    EXPECT_EQ(scene.readPercentage(scene.readHeader()), 0.0f);
}

// A group adds its material's index to the object in file order, and repeats are kept: blue, red,
// blue gives 1, 0, 1. The group with an unknown material adds nothing, and face index 9 is ignored
// because the mesh has two faces.
TEST(Reader, ReadsMeshesWithGroupsSmoothingAndMapping) {
    writer3ds::Scene s;
    s.materials = {{"red", {1, 0, 0}, "", ""}, {"blue", {0, 0, 1}, "", ""}};
    writer3ds::Mesh quad;
    quad.name = "quad";
    quad.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    quad.faces = {{0, 1, 2}, {0, 2, 3}};
    quad.texCoords = {0, 0, 1, 0, 1, 1, 0, 1};
    quad.smoothing = {4, 4};
    // A group naming no material, a face index past the face count, the same material twice.
    quad.groups = {{"blue", {1, 9}}, {"missing", {0}}, {"red", {0}}, {"blue", {}}};
    s.meshes = {quad, triangle("plain")};
    writer3ds::addPlainNodes(s);
    MeshSceneFile scene;
    ASSERT_TRUE(loadBytes(scene, writer3ds::writeScene(s).bytes));

    ASSERT_EQ(scene.objectCount(), 2);
    const MeshObject& q = scene.object(0);
    EXPECT_EQ(q.name(), "quad");
    EXPECT_EQ(q.vertexCount(), 4);
    EXPECT_EQ(q.vertexCountRead, 4);
    EXPECT_EQ(q.triangleCount(), 2);
    EXPECT_EQ(q.materialIds, (std::vector<std::int32_t>{1, 0, 1}));
    EXPECT_EQ(q.faces[0].materialIndex, 0);
    EXPECT_EQ(q.faces[1].materialIndex, 1);
    EXPECT_EQ(q.faces[0].smoothing, 4u);
    EXPECT_EQ(q.texCoords[2].u, 1.0f);
    EXPECT_EQ(q.texCoords[2].v, 1.0f);
    // The second coordinate set is filled too, although the mesh gives only one; vertex 3 has v =
    // 1 in both.
    EXPECT_EQ(q.texCoords2[3].v, 1.0f);

    const MeshObject& plain = scene.object(1);
    EXPECT_TRUE(plain.materialIds.empty());
    // A mesh without smoothing data gets group 1 on its face, zero texture coordinates for every
    // vertex and the matrix values checked below, so later code finds full arrays and need not
    // test for absent data.
    EXPECT_EQ(plain.faces[0].smoothing, 1u);
    ASSERT_EQ(plain.texCoords.size(), 3u);
    for (const Vec2& uv : plain.texCoords) EXPECT_EQ(uv.u + uv.v, 0.0f);
    EXPECT_EQ(plain.localMatrix[0], 1.0f);
    EXPECT_EQ(plain.localMatrix[12], 0.0f);
    // The scene's buffer is gone once load returns.
    EXPECT_FALSE(scene.data);
    EXPECT_EQ(scene.size, 0u);
    EXPECT_EQ(scene.currentName[0], '\0');
}

// The three objects are a light, a hidden mesh and a camera, each under the same kind of object
// chunk; the sub-chunk inside decides what becomes of it.
TEST(Reader, ReadsLightsAndCamerasAndIgnoresOtherObjects) {
    const auto objects = [&](ChunkWriter& w) {
        w.chunk(0x4000, [&] {
            w.str("lamp");
            w.chunk(0x4600, [&] {
                w.f32(1); w.f32(2); w.f32(3);
                w.chunk(0x0011, [&] { w.u8(255); w.u8(255); w.u8(0); });
                w.chunk(0x0010, [&] { w.f32(0.5f); w.f32(0.25f); w.f32(1.0f); });
                w.chunk(0x4610, [&] { w.f32(4); w.f32(5); w.f32(6); w.f32(20); w.f32(40); });
                w.chunk(0x465A, [&] { w.f32(500); });
            });
        });
        w.chunk(0x4000, [&] {
            w.str("hidden");
            w.chunk(0x4010, [] {});   // hidden marker first: the whole object is ignored
            w.chunk(0x4100, [&] { w.chunk(0x4110, [&] { w.u16(0); }); });
        });
        w.chunk(0x4000, [&] {
            w.str("eye");
            w.chunk(0x4700, [&] {
                for (float v : {0.0f, -5.0f, 1.0f, 0.0f, 0.0f, 0.0f, 3.0f, 48.0f}) w.f32(v);
                w.chunk(0x4720, [&] { w.f32(2); w.f32(300); });
            });
        });
    };
    {
        // The far range is the file's last value, and a value ending exactly at the end of
        // the file reads as zero.
        MeshSceneFile scene;
        ASSERT_TRUE(loadBytes(scene, fileWith(objects)));
        ASSERT_EQ(scene.cameras.size(), 1u);
        EXPECT_EQ(scene.cameras[0].nearRange, 2.0f);
        EXPECT_EQ(scene.cameras[0].farRange, 0.0f);
    }
    MeshSceneFile scene;
    // Passing a second writer, even one that writes nothing, puts bytes after the objects. The far
    // range no longer ends the file and now reads as 300.
    ASSERT_TRUE(loadBytes(scene, fileWith(objects, [](ChunkWriter&) {})));
    // The only mesh in the file is inside the hidden object, so no object is left.
    EXPECT_EQ(scene.objectCount(), 0);
    ASSERT_EQ(scene.lights.size(), 1u);
    const SceneLight& lamp = scene.lights[0];
    EXPECT_EQ(lamp.name(), "lamp");
    EXPECT_EQ(lamp.position.z, 3.0f);
    EXPECT_EQ(lamp.colour.green, 0.25f);   // the last holder wins
    EXPECT_EQ(lamp.spotTarget.y, 5.0f);
    EXPECT_EQ(lamp.hotspot, 20.0f);
    EXPECT_EQ(lamp.falloff, 40.0f);
    EXPECT_EQ(lamp.outerRange, 500.0f);
    // The file gives no inner range for this light; 100 is what the reader fills in.
    EXPECT_EQ(lamp.innerRange, 100.0f);
    ASSERT_EQ(scene.cameras.size(), 1u);
    const SceneCamera& eye = scene.cameras[0];
    EXPECT_EQ(eye.name(), "eye");
    EXPECT_EQ(eye.position.y, -5.0f);
    EXPECT_EQ(eye.roll, 3.0f);
    // The file's last camera value is 48 and the scene holds 50, so the value is converted and not
    // copied; both fit 2400 / 48 = 50.
    EXPECT_FLOAT_EQ(eye.fieldOfView, 50.0f);
    EXPECT_EQ(eye.nearRange, 2.0f);
    EXPECT_EQ(eye.farRange, 300.0f);
}

// Two different links are at work. While a track is read, a node is matched to an object by name,
// and an unmatched node's data is skipped. Afterwards object i simply uses node i. A node that
// names no object still takes a place in the list, so it shifts the objects behind it onto the
// wrong nodes.
TEST(Reader, PairsNodesByPositionAndTakesTheLongestTrack) {
    writer3ds::Scene s;
    s.meshes = {triangle("a"), triangle("b")};
    writer3ds::Node a;
    a.name = "a";
    a.hasPositionTrack = true;
    a.trackLength = 100;
    a.positionKeys = {{0, 1, 2, 3}};
    writer3ds::Node stranger;   // names no object: keeps its place, with nothing in it
    stranger.name = "nobody";
    stranger.hasPivot = true;
    stranger.hasPositionTrack = true;
    stranger.trackLength = 500;
    writer3ds::Node b;
    b.name = "b";
    b.hasPositionTrack = true;
    b.trackLength = 60;
    s.nodes = {a, stranger, b};
    MeshSceneFile scene;
    ASSERT_TRUE(loadBytes(scene, writer3ds::writeScene(s).bytes));
    ASSERT_EQ(scene.nodes.size(), 3u);
    EXPECT_EQ(scene.frameCount, 100u);   // the stranger's track is never read
    EXPECT_TRUE(scene.nodes[1].pivots.empty());
    EXPECT_TRUE(scene.nodes[1].positionKeys.empty());
    // Object 1 ("b") is paired with node 1, the stranger, by position: it stands still.
    EXPECT_EQ(scene.nodes[0].positionFrames.size(), 100u);
    // Frames are built for the nodes that stand at an object's index, all with the scene's frame
    // count. Node 1 gets 100 frames although it has no keys; node 2 has no third object to serve
    // and gets none, so the keyframer data of "b" is never shown.
    EXPECT_EQ(scene.nodes[1].positionFrames.size(), 100u);
    EXPECT_EQ(scene.positionAt(1, 0.5).x, 0.0f);
    EXPECT_TRUE(scene.nodes[2].positionFrames.empty());
    EXPECT_EQ(scene.positionAt(0, 0.0).y, 2.0f);
}

// The frame count is the longest track length, kept between 1 and maxFrameCount once there is a
// track. 0x80000000 is negative as a signed word and ends as 1; an unlimited 0x7FFFFFFF would ask
// for about two thousand million frames per node. With no track the count stays 0.
TEST(Reader, FrameCountOfZeroLengthTracksIsOne) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> trackLengths;   // one node per entry; none: no track
        std::uint32_t frameCount;
    };
    const Case cases[] = {
        {"no track at all", {}, 0},
        {"tracks of length 0", {0, 0}, 1},
        {"lengths 100 and 60", {100, 60}, 100},
        {"a length far beyond any animation", {0x7FFFFFFF}, maxFrameCount},
        {"a length that is negative as a signed word", {0x80000000u}, 1},
    };
    for (const Case& c : cases) {
        writer3ds::Scene s;
        for (std::size_t k = 0; k < c.trackLengths.size(); ++k) {
            s.meshes.push_back(triangle("m" + std::to_string(k)));
            writer3ds::Node n;
            n.name = "m" + std::to_string(k);
            n.hasPositionTrack = true;
            n.trackLength = c.trackLengths[k];
            s.nodes.push_back(n);
        }
        // The case without tracks still needs an object, because nodes[0] is examined below.
        if (c.trackLengths.empty()) s.meshes.push_back(triangle("m"));
        MeshSceneFile scene;
        ASSERT_TRUE(loadBytes(scene, writer3ds::writeScene(s).bytes)) << c.what;
        EXPECT_EQ(scene.frameCount, c.frameCount) << c.what;
        // Even with a frame count of 0 one frame is stored, so a position lookup has an entry to
        // return.
        EXPECT_EQ(scene.nodes[0].positionFrames.size(), std::max<std::uint32_t>(c.frameCount, 1)) << c.what;
    }
}

// Each key carries a different number of optional floats, all set to 9, so a wrong skip would show
// up as a 9 in the results.
TEST(Reader, KeysWithOptionalFloatsAndNodeChunksInAnyOrder) {
    const auto bytes = fileWith(
        [&](ChunkWriter& w) {
            w.chunk(0x4000, [&] {
                w.str("spinner");
                w.chunk(0x4100, [&] { w.chunk(0x4110, [&] { w.u16(1); w.f32(0); w.f32(0); w.f32(0); }); });
            });
        },
        [&](ChunkWriter& w) {
            w.chunk(0xB002, [&] {
                // Rotation before the name: sub-chunks are looked for from the node's start.
                w.chunk(0xB021, [&] {
                    // The track header is a flag word, two u32 values, of which the second is the
                    // track's length, and then the key count. This track has length 0 but two
                    // keys, one at frame 10; the position track's length of 20 sets the frame
                    // count.
                    w.u16(0); w.u32(0); w.u32(0); w.u32(2);
                    w.u32(0); w.u16(0x0009); w.f32(9); w.f32(9);   // tension, ease to
                    // A rotation key stores w first and then the axis, so this one is w = 0.5
                    // about z.
                    w.f32(0.5f); w.f32(0); w.f32(0); w.f32(1);
                    w.u32(10); w.u16(0x0010); w.f32(9);            // ease from
                    w.f32(0.25f); w.f32(1); w.f32(0); w.f32(0);
                });
                w.chunk(0xB010, [&] { w.str("spinner"); w.u16(0); w.u16(0); w.u16(0xFFFF); });
                w.chunk(0xB020, [&] {
                    w.u16(0); w.u32(0); w.u32(20); w.u32(1);
                    w.u32(0); w.u16(0x001F); for (int k = 0; k < 5; ++k) w.f32(9);
                    w.f32(4); w.f32(5); w.f32(6);
                });
                w.chunk(0xB013, [&] { w.f32(1); w.f32(2); w.f32(3); });
            });
        });
    MeshSceneFile scene;
    ASSERT_TRUE(loadBytes(scene, bytes));
    ASSERT_EQ(scene.objectCount(), 1);
    EXPECT_EQ(scene.frameCount, 20u);
    const Vec4& base = scene.baseRotation(0);
    // Negating a zero gives -0, which compares equal to 0, so this check accepts either sign.
    EXPECT_EQ(base.x, -0.0f);
    EXPECT_EQ(base.z, -1.0f);   // axes are negated on reading
    EXPECT_EQ(base.w, 0.5f);
    // Time 0.5 of 20 frames is frame 10, exactly where the second key sits. Its axis comes back
    // negated and w unchanged, and it is not combined with the base rotation.
    const Vec4 frame10 = scene.rotationAt(0, 0.5);
    EXPECT_EQ(frame10.x, -1.0f);
    EXPECT_FLOAT_EQ(frame10.w, 0.25f);
    const Vec3 at = scene.positionAt(0, 0.0);
    EXPECT_EQ(at.x, 4.0f);
    EXPECT_EQ(at.z, 6.0f);
    // The pivot is negated as well: the file has 2.
    EXPECT_EQ(scene.pivot(0).y, -2.0f);
    // The raw keys and pivots are released when loading ends; lookups work from the per-frame
    // arrays and the values kept beside them.
    EXPECT_TRUE(scene.nodes[0].rotationKeys.empty());
    EXPECT_TRUE(scene.nodes[0].pivots.empty());
}

// Every file that can be made from a valid one by cutting it short or by giving one of its
// chunks an impossible length loads without hanging, crashing or reading outside the file
// (the sanitizer build checks the last), and keeps the promises the display relies on.
void expectUsable(const MeshSceneFile& scene) {
    // Object i uses node i without a check, so there must be at least as many nodes as objects,
    // even when the file's keyframer part is cut off. A failed ASSERT returns only from this
    // function; the calling loop goes on to its next file.
    ASSERT_GE(scene.nodes.size(), scene.objects.size());
    for (int i = 0; i < scene.objectCount(); ++i) {
        const MeshObject& o = scene.object(i);
        const std::size_t n = o.positions.size();
        ASSERT_EQ(o.normals.size(), n);
        ASSERT_EQ(o.tangents.size(), n);
        ASSERT_EQ(o.binormals.size(), n);
        ASSERT_EQ(o.texCoords.size(), n);
        ASSERT_EQ(o.texCoords2.size(), n);
        ASSERT_EQ(o.triangles.size(), o.faces.size());
        // Every corner must name an existing vertex, whatever the file said, because these indices
        // are used to address the vertex arrays.
        for (const TriangleIndices& t : o.triangles) {
            ASSERT_LT(t.a, n);
            ASSERT_LT(t.b, n);
            ASSERT_LT(t.c, n);
        }
        // The cast turns a negative id into a huge number, so one comparison checks both ends of
        // the range.
        for (std::int32_t id : o.materialIds) ASSERT_LT(static_cast<std::size_t>(id), scene.materials.size());
        ASSERT_EQ(scene.nodes[i].positionFrames.size(), std::max<std::uint32_t>(scene.frameCount, 1));
        ASSERT_EQ(scene.nodes[i].rotationFrames.size(), std::max<std::uint32_t>(scene.frameCount, 1));
    }
    // Indices stay equal to places in the list, also when a material has been dropped.
    for (std::size_t k = 0; k < scene.materials.size(); ++k) ASSERT_EQ(scene.materials[k].index, k);
}

// One file with materials, maps, smoothing, groups, a matrix, a light, a camera and both kinds of
// track, so that a cut or a bad length can land in each of them. "tri" has no node on purpose: the
// file holds fewer nodes than objects. The writer itself is returned because the length test also
// needs its header offsets.
writer3ds::ChunkWriter richFixture() {
    writer3ds::Scene s;
    s.materials = {{"skin", {1, 0.5f, 0}, "SKIN.JPG", "BUMP.JPG"}};
    writer3ds::Mesh c = writer3ds::cube("box");
    c.smoothing = {1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32};
    c.texCoords = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1};
    c.groups = {{"skin", {0, 1, 2, 3}}};
    c.hasMatrix = true;
    s.meshes = {c, triangle("tri")};
    s.lights = {{"sun", {1, 2, 3}, {1, 1, 1}}};
    s.cameras = {{"cam", {0, 0, 5}, {0, 0, 0}, 0, 35}};
    writer3ds::Node n;
    n.name = "box";
    n.hasPivot = true;
    n.hasPositionTrack = true;
    n.trackLength = 30;
    n.positionKeys = {{0, 0, 0, 0}, {15, 1, 2, 3}};
    n.hasRotationTrack = true;
    n.rotationKeys = {{0, 0.1f, 0, 0, 1}, {20, 0.5f, 0, 1, 0}};
    s.nodes = {n};
    return writer3ds::writeScene(s);
}

TEST(Reader, TruncatedFilesLoadWithoutHarm) {
    const std::vector<std::uint8_t> whole = richFixture().bytes;
    {
        // The uncut file must load first; if the fixture were refused outright, every cut version
        // would pass without testing anything.
        MeshSceneFile scene;
        ASSERT_TRUE(loadBytes(scene, whole));
        ASSERT_EQ(scene.objectCount(), 2);
        expectUsable(scene);
    }
    for (std::size_t length = 1; length < whole.size(); ++length) {
        MeshSceneFile scene;
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(length));
        // The result is ignored: a cut before the editor chunk is refused and a later one loads in
        // part, and both must leave a usable scene.
        loadBytes(scene, cut);
        SCOPED_TRACE("cut at " + std::to_string(length));
        expectUsable(scene);
    }
}

// What the show reports for a file it cannot use whole: the reason, from the reader.
TEST(Reader, SaysWhyAFileCannotBeUsedWhole) {
    // A problem is not the same as a failure. A file that is cut short still loads and reports it,
    // so callers must look at loadProblem as well as at the result.
    const std::vector<std::uint8_t> whole = richFixture().bytes;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool missing;
        bool loaded;
        const char* problem;
    };
    // In the "no editor" bytes the main chunk's length of 12 is its own header plus one empty
    // sub-chunk of 6. The thirteenth byte is spare, so that the sub-chunk's length can be read.
    const Case cases[] = {
        {"whole", whole, false, true, ""},
        {"cut in half", {whole.begin(), whole.begin() + long(whole.size() / 2)}, false, true, "the file is cut short"},
        {"cut by one byte", {whole.begin(), whole.end() - 1}, false, true, "the file is cut short"},
        {"not 3DS", std::vector<std::uint8_t>(400, 0x5A), false, false, "not a 3DS file"},
        {"no editor", {0x4D, 0x4D, 12, 0, 0, 0, 0x02, 0x00, 6, 0, 0, 0, 0}, false, false, "without a scene"},
        {"empty", {}, false, false, "empty"},
        {"missing", {}, true, false, "No such file or directory"},
    };
    for (const Case& c : cases) {
        MeshSceneFile scene;
        const std::string path = meshtest::tempPath("problem");
        if (!c.missing) {
            ASSERT_TRUE(writer3ds::writeFile(path, c.bytes));
        }
        EXPECT_EQ(scene.load(path.c_str()), c.loaded) << c.name;
        std::remove(path.c_str());
        // Every string contains the empty string, so a search could not prove that nothing was
        // reported; this case needs an exact comparison.
        if (*c.problem == '\0') {
            EXPECT_EQ(scene.loadProblem, "") << c.name;
        } else {
            EXPECT_NE(scene.loadProblem.find(c.problem), std::string::npos) << c.name << ": " << scene.loadProblem;
        }
    }
}

// Lengths 0 to 5 are shorter than a header, 6 is an empty chunk, and the large ones run far past
// the file or wrap in 32 bits: 0xFFFFFFFA is -6, which puts a chunk's end 6 bytes before its own
// header. A loop that moved to such an end would read the same chunks for ever, so merely
// finishing is part of the test.
TEST(Reader, ImpossibleChunkLengthsEndTheirLoops) {
    const writer3ds::ChunkWriter fixture = richFixture();
    const std::uint32_t lengths[] = {0, 1, 5, 6, 7, 0x7FFFFFFF, 0xFFFFFFFA, 0xFFFFFFFF};
    for (std::size_t at : fixture.headerOffsets) {
        for (std::uint32_t length : lengths) {
            // A fresh copy for every length keeps exactly one header broken at a time, so a
            // failure points to one chunk.
            writer3ds::ChunkWriter broken = fixture;
            broken.patchLength(at, length);
            MeshSceneFile scene;
            loadBytes(scene, broken.bytes);
            SCOPED_TRACE("chunk at " + std::to_string(at) + " given length " + std::to_string(length));
            expectUsable(scene);
        }
    }
}

// A key count is only a claim. The position track announces 0xFFFFFFFF keys and holds one, the
// rotation track holds none, and reading must stop at the end of the chunk without setting aside
// room for the announced number.
TEST(Reader, KeyCountsBeyondTheTrackStopAtItsEnd) {
    const auto bytes = fileWith(
        [&](ChunkWriter& w) {
            w.chunk(0x4000, [&] {
                w.str("m");
                w.chunk(0x4100, [&] { w.chunk(0x4110, [&] { w.u16(0); }); });
            });
        },
        [&](ChunkWriter& w) {
            w.chunk(0xB002, [&] {
                w.chunk(0xB010, [&] { w.str("m"); });
                w.chunk(0xB020, [&] {
                    w.u16(0); w.u32(0); w.u32(10); w.u32(0xFFFFFFFF);
                    w.u32(0); w.u16(0); w.f32(1); w.f32(2); w.f32(3);
                });
                w.chunk(0xB021, [&] { w.u16(0); w.u32(0); w.u32(0); w.u32(0xFFFFFFFF); });
            });
        });
    MeshSceneFile scene;
    ASSERT_TRUE(loadBytes(scene, bytes));
    EXPECT_EQ(scene.frameCount, 10u);
    EXPECT_EQ(scene.positionAt(0, 0.0).z, 3.0f);
    // Time 0.9 of 10 frames is frame 9: the single key's value is held to the end of the track.
    EXPECT_EQ(scene.positionAt(0, 0.9).z, 3.0f);
}
