/*
 * Builds 3DS files in memory from plain structs. ChunkWriter appends bytes and nests chunks
 * through callbacks, the write functions each emit one part of a Scene, and writeScene calls them
 * in file order and returns the writer, whose bytes can go to writeFile. Counts come from the
 * vector sizes and indices are written as given, without checks against each other, so keeping a
 * fixture consistent is up to whoever fills the structs.
 */
#pragma once
// A small 3DS writer for test fixtures: nested chunks with their lengths patched in, and a
// scene description (materials, meshes, lights, cameras, keyframer nodes) written the way
// modelling tools write it, so that the show's reader and an independent reader can both
// read the result.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace writer3ds {

// Bytes are only appended, or overwritten in place by patchLength, so the recorded header offsets
// stay right while the writer's own methods are used.
class ChunkWriter {
public:
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> headerOffsets;   // where every chunk header begins, in file order

    void u8(std::uint8_t v) { bytes.push_back(v); }
    // Low byte first, whatever the host's byte order: 0x1234 becomes 34 12. The wider writers are
    // built on this one and inherit the order.
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void f32(float v) {
        std::uint32_t bits;
        // Copies the bit pattern without breaking the aliasing rules; 1.0f ends up as 00 00 80 3F.
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    void str(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        u8(0);
    }
    // Writes the id and a placeholder length, runs the body, then patches in the real length,
    // which covers the 6 header bytes and everything nested inside. A body of one u32 gives 10.
    // Outer headers are recorded before inner ones.
    void chunk(std::uint16_t id, const std::function<void()>& body) {
        // An index rather than a pointer, because the body's appends may reallocate the vector.
        const std::size_t at = bytes.size();
        headerOffsets.push_back(at);
        u16(id);
        u32(0);
        body();
        patchLength(at, static_cast<std::uint32_t>(bytes.size() - at));
    }
    // Skips the 2-byte id and overwrites the four length bytes, low byte first. It also works on a
    // finished file with an entry of headerOffsets, to give a chunk a length that differs from its
    // real size.
    void patchLength(std::size_t headerAt, std::uint32_t length) {
        for (int i = 0; i < 4; ++i) bytes[headerAt + 2 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
};

struct Colour {
    float r = 0, g = 0, b = 0;
};

struct Material {
    std::string name;
    Colour diffuse{0.5f, 0.5f, 0.5f};
    std::string textureMap;   // empty: no texture map chunk
    std::string bumpMap;      // empty: no bump map chunk
};

struct Face {
    std::uint16_t a, b, c;
};

// The faces are indices into Mesh::faces, not vertex numbers, and the material is referred to by
// its name.
struct MaterialGroup {
    std::string material;
    std::vector<std::uint16_t> faces;
};

// Vertex, face and group counts are stored in 16 bits, so each must stay at or below 65535.
// Positions need a multiple of three values and texCoords a multiple of two, since the counts are
// found by division.
struct Mesh {
    std::string name;
    std::vector<float> positions;   // x, y, z per vertex
    std::vector<Face> faces;
    std::vector<std::uint32_t> smoothing;   // empty: no smoothing chunk
    std::vector<float> texCoords;   // u, v per vertex; empty: no mapping chunk
    std::vector<MaterialGroup> groups;
    bool hasMatrix = false;
    float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};   // X axis, Y axis, Z axis, origin
};

struct PositionKey {
    std::uint32_t frame;
    float x, y, z;
};

struct RotationKey {
    std::uint32_t frame;
    float angle, x, y, z;
};

// The flags decide whether a track is written, not the key lists: a set flag with no keys gives a
// track with a key count of 0, and keys without the flag are ignored. trackLength goes into the
// position track alone.
struct Node {
    std::string name;
    bool hasPivot = false;
    float pivot[3] = {0, 0, 0};
    bool hasPositionTrack = false;
    std::uint32_t trackLength = 0;
    std::vector<PositionKey> positionKeys;
    bool hasRotationTrack = false;
    std::vector<RotationKey> rotationKeys;
};

struct Light {
    std::string name;
    float position[3] = {0, 0, 0};
    Colour colour{1, 1, 1};
};

struct Camera {
    std::string name;
    float position[3] = {0, 0, 0};
    float target[3] = {0, 0, 1};
    float roll = 0;
    float lens = 50;
};

// With keyframer false, neither nodes nor frames reach the file.
struct Scene {
    std::vector<Material> materials;
    std::vector<Mesh> meshes;
    std::vector<Light> lights;
    std::vector<Camera> cameras;
    std::vector<Node> nodes;
    bool keyframer = true;
    std::uint32_t frames = 100;
};

// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to 255.
// Components must lie within 0 to 1, as a larger or negative result would not fit the byte.
inline void writeColourBytes(ChunkWriter& w, const Colour& c) {
    w.chunk(0x0011, [&] {
        w.u8(static_cast<std::uint8_t>(c.r * 255.0f + 0.5f));
        w.u8(static_cast<std::uint8_t>(c.g * 255.0f + 0.5f));
        w.u8(static_cast<std::uint8_t>(c.b * 255.0f + 0.5f));
    });
}

inline void writeMap(ChunkWriter& w, std::uint16_t id, const std::string& fileName) {
    w.chunk(id, [&] {
        w.chunk(0x0030, [&] { w.u16(100); });
        w.chunk(0xA300, [&] { w.str(fileName); });
    });
}

// Only the name, the diffuse colour and the maps vary; the 0xA010 and 0xA030 colours are the same
// for every material.
inline void writeMaterial(ChunkWriter& w, const Material& m) {
    w.chunk(0xAFFF, [&] {
        w.chunk(0xA000, [&] { w.str(m.name); });
        w.chunk(0xA010, [&] { writeColourBytes(w, Colour{0.1f, 0.1f, 0.1f}); });
        w.chunk(0xA020, [&] { writeColourBytes(w, m.diffuse); });
        w.chunk(0xA030, [&] { writeColourBytes(w, Colour{1, 1, 1}); });
        if (!m.textureMap.empty()) writeMap(w, 0xA200, m.textureMap);
        if (!m.bumpMap.empty()) writeMap(w, 0xA230, m.bumpMap);
    });
}

inline void writeMesh(ChunkWriter& w, const Mesh& m) {
    w.chunk(0x4000, [&] {
        w.str(m.name);
        w.chunk(0x4100, [&] {
            w.chunk(0x4110, [&] {
                // The count is in vertices, not floats: the cube's 24 values are written as 8.
                w.u16(static_cast<std::uint16_t>(m.positions.size() / 3));
                for (float v : m.positions) w.f32(v);
            });
            if (!m.texCoords.empty()) {
                w.chunk(0x4140, [&] {
                    w.u16(static_cast<std::uint16_t>(m.texCoords.size() / 2));
                    for (float v : m.texCoords) w.f32(v);
                });
            }
            if (m.hasMatrix) {
                w.chunk(0x4160, [&] {
                    for (float v : m.matrix) w.f32(v);
                });
            }
            w.chunk(0x4120, [&] {
                w.u16(static_cast<std::uint16_t>(m.faces.size()));
                for (const Face& f : m.faces) {
                    w.u16(f.a);
                    w.u16(f.b);
                    w.u16(f.c);
                    // A fourth 16-bit word closes each face record, making it 8 bytes long.
                    w.u16(7);
                }
                // The groups and smoothing values are per-face data, so their chunks sit inside
                // the face chunk, after the face list and counted in its length.
                for (const MaterialGroup& g : m.groups) {
                    w.chunk(0x4130, [&] {
                        w.str(g.material);
                        w.u16(static_cast<std::uint16_t>(g.faces.size()));
                        for (std::uint16_t f : g.faces) w.u16(f);
                    });
                }
                if (!m.smoothing.empty()) {
                    w.chunk(0x4150, [&] {
                        for (std::uint32_t s : m.smoothing) w.u32(s);
                    });
                }
            });
        });
    });
}

// The 6 bytes that open both kinds of key; a position key is 18 bytes in all and a rotation key
// 22.
inline void writeKeyHeader(ChunkWriter& w, std::uint32_t frame) {
    w.u32(frame);
    w.u16(0);
}

inline void writeNode(ChunkWriter& w, const Node& n, std::uint16_t id) {
    w.chunk(0xB002, [&] {
        w.chunk(0xB030, [&] { w.u16(id); });
        w.chunk(0xB010, [&] {
            w.str(n.name);
            w.u16(0);
            w.u16(0);
            w.u16(0xFFFF);
        });
        if (n.hasPivot) {
            w.chunk(0xB013, [&] {
                for (float v : n.pivot) w.f32(v);
            });
        }
        if (n.hasPositionTrack) {
            w.chunk(0xB020, [&] {
                w.u16(0);
                w.u32(0);
                w.u32(n.trackLength);
                w.u32(static_cast<std::uint32_t>(n.positionKeys.size()));
                for (const PositionKey& k : n.positionKeys) {
                    writeKeyHeader(w, k.frame);
                    w.f32(k.x);
                    w.f32(k.y);
                    w.f32(k.z);
                }
            });
        }
        if (n.hasRotationTrack) {
            w.chunk(0xB021, [&] {
                w.u16(0);
                w.u32(0);
                w.u32(0);
                w.u32(static_cast<std::uint32_t>(n.rotationKeys.size()));
                for (const RotationKey& k : n.rotationKeys) {
                    writeKeyHeader(w, k.frame);
                    w.f32(k.angle);
                    w.f32(k.x);
                    w.f32(k.y);
                    w.f32(k.z);
                }
            });
        }
    });
}

// The whole file. Objects come in the order meshes, lights, cameras.
inline ChunkWriter writeScene(const Scene& scene) {
    ChunkWriter w;
    w.chunk(0x4D4D, [&] {
        w.chunk(0x0002, [&] { w.u32(3); });
        w.chunk(0x3D3D, [&] {
            w.chunk(0x3D3E, [&] { w.u32(3); });
            for (const Material& m : scene.materials) writeMaterial(w, m);
            w.chunk(0x0100, [&] { w.f32(1.0f); });
            for (const Mesh& m : scene.meshes) writeMesh(w, m);
            for (const Light& l : scene.lights) {
                w.chunk(0x4000, [&] {
                    w.str(l.name);
                    w.chunk(0x4600, [&] {
                        for (float v : l.position) w.f32(v);
                        w.chunk(0x0010, [&] {
                            w.f32(l.colour.r);
                            w.f32(l.colour.g);
                            w.f32(l.colour.b);
                        });
                    });
                });
            }
            for (const Camera& c : scene.cameras) {
                w.chunk(0x4000, [&] {
                    w.str(c.name);
                    w.chunk(0x4700, [&] {
                        for (float v : c.position) w.f32(v);
                        for (float v : c.target) w.f32(v);
                        w.f32(c.roll);
                        w.f32(c.lens);
                    });
                });
            }
        });
        if (scene.keyframer) {
            w.chunk(0xB000, [&] {
                w.chunk(0xB008, [&] {
                    w.u32(0);
                    w.u32(scene.frames);
                });
                // Ids follow the order of scene.nodes from 0, so three nodes get 0, 1 and 2.
                std::uint16_t id = 0;
                for (const Node& n : scene.nodes) writeNode(w, n, id++);
            });
        }
    });
    return w;
}

// One node per mesh, named after it, with no keys.
inline void addPlainNodes(Scene& scene) {
    // Call this once the meshes are in place: it appends to the existing nodes, so meshes added
    // later get none and a second call doubles them.
    for (const Mesh& m : scene.meshes) {
        Node n;
        n.name = m.name;
        scene.nodes.push_back(n);
    }
}

inline bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty vector counts as written without calling fwrite, as its data pointer may be null.
    // The close below comes first in its condition, so the file is closed even after a short
    // write.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The unit cube, 8 shared corners, 12 triangles wound outward, two per side.
inline Mesh cube(const std::string& name) {
    Mesh m;
    m.name = name;
    // Corners 0 to 3 go round the z = 0 side and 4 to 7 repeat them at z = 1, so corner i + 4 lies
    // directly above corner i.
    m.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    // Outward by the right-hand rule: for {0, 2, 1} the edges (1, 1, 0) and (1, 0, 0) have the
    // cross product (0, 0, -1), pointing away from the cube.
    m.faces = {
        {0, 2, 1}, {0, 3, 2},   // z = 0
        {4, 5, 6}, {4, 6, 7},   // z = 1
        {0, 1, 5}, {0, 5, 4},   // y = 0
        {3, 7, 6}, {3, 6, 2},   // y = 1
        {0, 4, 7}, {0, 7, 3},   // x = 0
        {1, 2, 6}, {1, 6, 5},   // x = 1
    };
    return m;
}

}  // namespace writer3ds
