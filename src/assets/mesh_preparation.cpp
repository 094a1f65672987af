/*
 * Rewrites the objects and nodes of a scene in place, calculating in double precision and storing
 * floats. Keys become one sample per frame; vertices move into their object's own frame, are split
 * by smoothing word and receive normals and a tangent basis. The steps feed one another: bad faces
 * go first so that later code can index by corner unchecked, rotation is baked before position
 * baking clears the keys, and tangents need the finished normals. A flat vertex-to-face table
 * drives the per-vertex sums.
 */
#include "assets/mesh_preparation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "assets/mesh_model.h"

namespace {

// Vertex positions are 16-bit indices, so splitting stops at this many vertices.
constexpr std::size_t maxVertexCount = 65536;

struct Vec3d {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

Vec3d toDouble(const Vec3& v) { return Vec3d{v.x, v.y, v.z}; }
Vec3 toFloat(const Vec3d& v) {
    return Vec3{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}
Vec3d operator+(const Vec3d& a, const Vec3d& b) { return Vec3d{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3d operator-(const Vec3d& a, const Vec3d& b) { return Vec3d{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3d cross(const Vec3d& a, const Vec3d& b) {
    return Vec3d{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Divides by the length; a zero vector stays zero.
Vec3d normalised(const Vec3d& v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Tested before dividing, since 0 / 0 would give NaN; zero-area faces and vertices without
    // faces end up here.
    if (length == 0.0) return v;
    return Vec3d{v.x / length, v.y / length, v.z / length};
}

double length(const Vec3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// For every vertex, the faces that use it, in face order; a face that uses a vertex twice
// is listed twice. Stored flat: the faces of vertex v are faces[offsets[v] .. offsets[v+1]).
struct VertexFaces {
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> faces;

    // A counting sort: count corners per vertex, turn the counts into start offsets, then put each
    // face number into its vertices' slots. Faces (0,1,2) and (0,2,3) over 4 vertices give offsets
    // 0,2,3,5,6 and faces 0,1,0,0,1,1. Corners must be below vertexCount, because they index
    // offsets unchecked.
    void build(const std::vector<MeshFace>& meshFaces, std::size_t vertexCount) {
        offsets.assign(vertexCount + 1, 0);
        for (const MeshFace& face : meshFaces) {
            ++offsets[face.a + 1];
            ++offsets[face.b + 1];
            ++offsets[face.c + 1];
        }
        for (std::size_t v = 0; v < vertexCount; ++v) offsets[v + 1] += offsets[v];
        faces.assign(offsets[vertexCount], 0);
        std::vector<std::uint32_t> fill(offsets.begin(), offsets.end() - 1);
        for (std::uint32_t f = 0; f < meshFaces.size(); ++f) {
            faces[fill[meshFaces[f].a]++] = f;
            faces[fill[meshFaces[f].b]++] = f;
            faces[fill[meshFaces[f].c]++] = f;
        }
    }
    std::uint32_t begin(std::size_t v) const { return offsets[v]; }
    std::uint32_t end(std::size_t v) const { return offsets[v + 1]; }
};

// Faces that name a vertex the object does not have cannot be drawn or prepared; they are
// dropped before anything reads their corners.
void dropFacesOutsideVertices(MeshObject& object) {
    const std::size_t vertexCount = object.positions.size();
    auto outside = [vertexCount](const MeshFace& face) {
        return face.a >= vertexCount || face.b >= vertexCount || face.c >= vertexCount;
    };
    // Material groups name faces by their number in the file's list, so removal has to wait until
    // the reader has applied them; each surviving face carries its material and smoothing along.
    object.faces.erase(std::remove_if(object.faces.begin(), object.faces.end(), outside),
                       object.faces.end());
    // Keeps both lists equally long; computeNormals writes the corner values once splitting has
    // settled them.
    object.triangles.resize(object.faces.size());
}

// Even a frameCount of 0 gets one entry, the length frameBlend assumes. Rotation frames that no
// key covers keep the zeros set here.
void makeFrameArrays(NodeTrack& node, std::uint32_t frameCount) {
    const std::size_t frames = std::max<std::uint32_t>(frameCount, 1);
    node.rotationFrames.assign(frames, Vec4{});
    node.positionFrames.assign(frames, Vec3{});
    node.pivot = node.pivots.empty() ? Vec3{} : Vec3{node.pivots[0].x, node.pivots[0].y, node.pivots[0].z};
}

struct Vec4d {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;
};

// Key angles are relative to the previous key; the frames hold the running sum. Key 0 is
// the starting orientation and goes to baseRotation instead.
void bakeRotation(NodeTrack& node, std::uint32_t frameCount) {
    // Segment k runs from key k's frame to the next key's, or to frameCount. With angles 0.5 and
    // 0.25 on keys 1 and 2, the angle goes from 0 to 0.5, on to 0.75, and to 1.0 after the last
    // key.
    const std::vector<RotationKey>& keys = node.rotationKeys;
    const std::size_t n = keys.size();
    double angleSum = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t s = keys[k].frame;
        // Capping at frameCount keeps the writes inside rotationFrames even when a key lies beyond
        // the animation.
        const std::uint32_t e = k + 1 < n ? std::min(frameCount, keys[k + 1].frame) : frameCount;
        // For key 0 this stays zero, so the first segment ramps axis and angle up from zero
        // towards key 1; a track with a single key writes zeros.
        Vec4d start;
        if (k == 0) {
            node.baseRotation = Vec4{keys[0].x, keys[0].y, keys[0].z, keys[0].angle};
        } else {
            start = Vec4d{keys[k].x, keys[k].y, keys[k].z, angleSum};
        }
        Vec4d end = start;
        if (k + 1 < n) {
            end = Vec4d{keys[k + 1].x, keys[k + 1].y, keys[k + 1].z, keys[k + 1].angle + angleSum};
            angleSum += keys[k + 1].angle;
        } else if (k >= 1) {
            // Past the last key the object keeps turning by that key's angle once more.
            end = Vec4d{keys[k].x, keys[k].y, keys[k].z, keys[k].angle + angleSum};
            angleSum += keys[k].angle;
        }
        // Keys that share a frame or run backwards give an empty range, so e - s is never zero
        // where it divides.
        for (std::uint32_t f = s; f < e; ++f) {
            const double tau = static_cast<double>(f - s) / static_cast<double>(e - s);
            node.rotationFrames[f] = Vec4{static_cast<float>(start.x + (end.x - start.x) * tau),
                                          static_cast<float>(start.y + (end.y - start.y) * tau),
                                          static_cast<float>(start.z + (end.z - start.z) * tau),
                                          static_cast<float>(start.w + (end.w - start.w) * tau)};
        }
    }
}

void bakePosition(NodeTrack& node, std::uint32_t frameCount) {
    const std::vector<PositionKey>& keys = node.positionKeys;
    const std::size_t n = keys.size();
    const Vec3 first = n == 0 ? Vec3{} : Vec3{keys[0].x, keys[0].y, keys[0].z};
    // Covers the frames before the first key and the single frame of a scene whose frameCount is
    // 0; a node without keys gets zeros.
    std::fill(node.positionFrames.begin(), node.positionFrames.end(), first);
    // The extra pass at k == n holds the last key to the end. Keys at frame 0 with x 0 and frame 4
    // with x 8, over 6 frames, give 0, 2, 4, 6, 8, 8.
    for (std::size_t k = 1; k <= n; ++k) {
        const PositionKey& from = keys[k - 1];
        const PositionKey& to = k < n ? keys[k] : keys[k - 1];   // the last key is held
        const std::uint32_t s = from.frame;
        const std::uint32_t e = k < n ? std::min(frameCount, keys[k].frame) : frameCount;
        for (std::uint32_t f = s; f < e; ++f) {
            const double tau = static_cast<double>(f - s) / static_cast<double>(e - s);
            node.positionFrames[f] = Vec3{static_cast<float>(from.x + (to.x - from.x) * tau),
                                          static_cast<float>(from.y + (to.y - from.y) * tau),
                                          static_cast<float>(from.z + (to.z - from.z) * tau)};
        }
    }
    node.positionKeys.clear();
    // Rotation keys are dropped here as well, so bakeRotation has to run first.
    node.rotationKeys.clear();
}

// The file's vertices are in world space: remove the object's rotation and translation and
// keep its scale along its own axes in the vertices.
void toObjectSpace(MeshObject& object, NodeTrack& node) {
    const float* m = object.localMatrix;
    const Vec3d x{m[0], m[1], m[2]};
    const Vec3d y{m[4], m[5], m[6]};
    const Vec3d z{m[8], m[9], m[10]};
    const Vec3d origin{m[12], m[13], m[14]};

    // Columns of the frame are its axes.
    const double a[3][3] = {{x.x, y.x, z.x}, {x.y, y.y, z.y}, {x.z, y.z, z.z}};
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    double inverse[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The inverse is the adjugate divided by det. A nearly singular frame keeps the identity
    // instead, and its vertices are only shifted by the origin and scaled by the axis lengths.
    if (std::fabs(det) >= 1e-8) {
        inverse[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
        inverse[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
        inverse[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
        inverse[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
        inverse[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
        inverse[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
        inverse[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
        inverse[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
        inverse[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
    }
    const double sx = length(x);
    const double sy = length(y);
    const double sz = length(z);

    node.pivot = Vec3{static_cast<float>(-(node.pivot.x * sx)), static_cast<float>(-(node.pivot.y * sy)),
                      static_cast<float>(-(node.pivot.z * sz))};

    for (Vec3& p : object.positions) {
        // The inverse yields coordinates counted in axis lengths, and the product below restores
        // the size. With X axis (2,0,0), origin x 10 and a vertex at x 14, d.x is 4, qx is 2 and
        // the stored x is 4.
        const Vec3d d = toDouble(p) - origin;
        const double qx = inverse[0][0] * d.x + inverse[0][1] * d.y + inverse[0][2] * d.z;
        const double qy = inverse[1][0] * d.x + inverse[1][1] * d.y + inverse[1][2] * d.z;
        const double qz = inverse[2][0] * d.x + inverse[2][1] * d.y + inverse[2][2] * d.z;
        p = toFloat(Vec3d{sx * qx, sy * qy, sz * qz});
    }
}

// The six lists must grow together, because a vertex index has to be valid in each of them.
// push_back accepts an element of its own vector even when it reallocates.
void appendVertexCopy(MeshObject& object, std::size_t v) {
    object.positions.push_back(object.positions[v]);
    object.normals.push_back(object.normals[v]);
    object.binormals.push_back(object.binormals[v]);
    object.tangents.push_back(object.tangents[v]);
    object.texCoords.push_back(object.texCoords[v]);
    object.texCoords2.push_back(object.texCoords2[v]);
}

// A degenerate face may name the vertex at several corners, so all three are tested; the face's
// second listing then finds nothing left to replace.
void replaceCorner(MeshFace& face, std::uint16_t from, std::uint16_t to) {
    if (face.a == from) face.a = to;
    if (face.b == from) face.b = to;
    if (face.c == from) face.c = to;
}

// Faces are smoothed together only when their smoothing words are equal: a vertex whose
// faces carry several words becomes one vertex per word.
void splitBySmoothing(MeshObject& object, const VertexFaces& table) {
    std::vector<std::uint32_t> words;      // the distinct words around one vertex
    std::vector<std::uint32_t> wordOf;     // per face of the vertex's list: index into words
    // Taken before splitting, so the appended copies, which carry a single word already, are not
    // visited. The table stays usable meanwhile, since moving faces off v leaves the lists of
    // other vertices correct.
    const std::size_t vertexCount = object.positions.size();
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const std::uint32_t begin = table.begin(v);
        const std::uint32_t end = table.end(v);
        if (begin == end) continue;
        // The first face's word keeps the original vertex. Smoothing words 1, 2, 1 around v give
        // words {1, 2} and wordOf 0, 1, 0, so only the second face moves to a copy.
        words.assign(1, object.faces[table.faces[begin]].smoothing);
        wordOf.clear();
        for (std::uint32_t k = begin; k < end; ++k) {
            const std::uint32_t word = object.faces[table.faces[k]].smoothing;
            const auto found = std::find(words.begin(), words.end(), word);
            wordOf.push_back(static_cast<std::uint32_t>(found - words.begin()));
            if (found == words.end()) words.push_back(word);
        }
        for (std::size_t w = 1; w < words.size(); ++w) {
            // At 65536 vertices the next index would not fit 16 bits; vertices not yet split stay
            // shared, and their normals average across smoothing words.
            if (object.positions.size() >= maxVertexCount) return;
            const std::uint16_t copy = static_cast<std::uint16_t>(object.positions.size());
            appendVertexCopy(object, v);
            for (std::uint32_t k = begin; k < end; ++k) {
                if (wordOf[k - begin] == w) {
                    replaceCorner(object.faces[table.faces[k]], static_cast<std::uint16_t>(v), copy);
                }
            }
        }
    }
}

void computeNormals(MeshObject& object) {
    const std::vector<Vec3>& p = object.positions;
    for (MeshFace& face : object.faces) {
        const Vec3d pa = toDouble(p[face.a]);
        // Corners (0,0,0), (1,0,0), (0,1,0) give the normal (0,0,1). Unit length gives each face
        // equal weight in the vertex sum, whatever its area.
        face.normal = toFloat(normalised(cross(toDouble(p[face.b]) - pa, toDouble(p[face.c]) - pa)));
    }
    VertexFaces table;
    table.build(object.faces, object.positions.size());
    splitBySmoothing(object, table);
    // Splitting moved corners and added vertices, so the first table no longer matches.
    table.build(object.faces, object.positions.size());
    for (std::size_t v = 0; v < object.positions.size(); ++v) {
        Vec3d sum;
        for (std::uint32_t k = table.begin(v); k < table.end(v); ++k) {
            sum = sum + toDouble(object.faces[table.faces[k]].normal);
        }
        object.normals[v] = toFloat(normalised(sum));
    }
    for (std::size_t f = 0; f < object.faces.size(); ++f) {
        object.triangles[f] = TriangleIndices{object.faces[f].a, object.faces[f].b, object.faces[f].c};
    }
}

// Per face, the rate of change of position with u (tangent) and v (binormal), solved one
// position axis at a time from the plane through the three (position, u, v) corners.
void computeTangents(MeshObject& object) {
    const std::vector<Vec3>& p = object.positions;
    const std::vector<Vec2>& t = object.texCoords;
    for (MeshFace& face : object.faces) {
        const float pa[3] = {p[face.a].x, p[face.a].y, p[face.a].z};
        const float pb[3] = {p[face.b].x, p[face.b].y, p[face.b].z};
        const float pc[3] = {p[face.c].x, p[face.c].y, p[face.c].z};
        double tangent[3];
        double binormal[3];
        for (int k = 0; k < 3; ++k) {
            // An edge along one axis as (position, u, v). Their cross product g is the plane's
            // normal, so the slope along u is -g.y / g.x. Edges (2,1,0) and (0,0,1) give g =
            // (1,-2,0): tangent 2, binormal 0.
            const Vec3d e1{static_cast<double>(pb[k]) - pa[k], static_cast<double>(t[face.b].u) - t[face.a].u,
                           static_cast<double>(t[face.b].v) - t[face.a].v};
            const Vec3d e2{static_cast<double>(pc[k]) - pa[k], static_cast<double>(t[face.c].u) - t[face.a].u,
                           static_cast<double>(t[face.c].v) - t[face.a].v};
            const Vec3d g = cross(e1, e2);
            // Degenerate mapping (g.x == 0) gives infinities or NaN, as IEEE division does.
            tangent[k] = -g.y / g.x;
            binormal[k] = -g.z / g.x;
        }
        face.tangent = toFloat(Vec3d{tangent[0], tangent[1], tangent[2]});
        face.binormal = toFloat(Vec3d{binormal[0], binormal[1], binormal[2]});
    }
    VertexFaces table;
    table.build(object.faces, object.positions.size());
    for (std::size_t v = 0; v < object.positions.size(); ++v) {
        Vec3d sum;
        for (std::uint32_t k = table.begin(v); k < table.end(v); ++k) {
            sum = sum + toDouble(object.faces[table.faces[k]].tangent);
        }
        const Vec3d tangent = normalised(sum);
        object.tangents[v] = toFloat(tangent);
        // The vertex binormal is rebuilt perpendicular to tangent and normal, not averaged from
        // the faces, so the normals must be final by now.
        object.binormals[v] = toFloat(normalised(cross(tangent, toDouble(object.normals[v]))));
    }
}

}  // namespace

void prepareScene(MeshScene& scene) {
    const std::size_t objectCount = scene.objects.size();
    // Only grows the list, because the loops here and the reader's clean-up index nodes by object
    // number.
    if (scene.nodes.size() < objectCount) scene.nodes.resize(objectCount);
    for (std::size_t i = 0; i < objectCount; ++i) {
        dropFacesOutsideVertices(scene.objects[i]);
        makeFrameArrays(scene.nodes[i], scene.frameCount);
    }
    for (std::size_t i = 0; i < objectCount; ++i) bakeRotation(scene.nodes[i], scene.frameCount);
    for (std::size_t i = 0; i < objectCount; ++i) bakePosition(scene.nodes[i], scene.frameCount);
    for (std::size_t i = 0; i < objectCount; ++i) toObjectSpace(scene.objects[i], scene.nodes[i]);
    for (std::size_t i = 0; i < objectCount; ++i) computeNormals(scene.objects[i]);
    for (std::size_t i = 0; i < objectCount; ++i) computeTangents(scene.objects[i]);
}
