// Mesh preparation: baked animation frames, the object-space transform, normals split by
// smoothing groups, tangent frames, and the frame sampling of the model.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "assets/mesh_model.h"
#include "assets/mesh_preparation.h"
#include "support/writer3ds.h"

namespace {

// Builds the show's object straight from the writer's description, without a file or the reader.
// The tests can therefore change it before preparation and call prepareScene themselves, exactly
// once.
MeshObject objectFrom(const writer3ds::Mesh& mesh) {
    MeshObject object;
    object.setName(mesh.name);
    // Positions are flat x, y, z triples. Resizing also sizes the arrays that run beside the
    // positions, which is why a test can assign texCoords right after this helper.
    object.resizeVertices(mesh.positions.size() / 3);
    for (std::size_t v = 0; v < object.positions.size(); ++v) {
        object.positions[v] = Vec3{mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]};
    }
    for (const writer3ds::Face& f : mesh.faces) {
        MeshFace face;
        face.a = f.a;
        face.b = f.b;
        face.c = f.c;
        object.faces.push_back(face);
    }
    // The triangles are only given their number here. Preparation has to fill in the indices,
    // which expectTrianglesMatchFaces then checks.
    object.triangles.resize(object.faces.size());
    // The list may be empty or shorter than the faces; faces without an entry keep the default
    // word of MeshFace. It must not be longer, as the index is not checked.
    for (std::size_t k = 0; k < mesh.smoothing.size(); ++k) object.faces[k].smoothing = mesh.smoothing[k];
    return object;
}

// An independent reference: the cross product of edges a-b and a-c in double precision, scaled to
// length 1. For (0,0,0), (2,0,0), (2,2,0) the product is (0,0,4) and the result (0,0,1), so
// counter-clockwise faces point at the viewer. A face without area would divide zero by zero; use
// it only on faces that have one.
Vec3 faceNormalOf(const MeshObject& o, const MeshFace& f) {
    const Vec3 a = o.positions[f.a], b = o.positions[f.b], c = o.positions[f.c];
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double l = std::sqrt(nx * nx + ny * ny + nz * nz);
    return Vec3{static_cast<float>(nx / l), static_cast<float>(ny / l), static_cast<float>(nz / l)};
}

// The tolerance is absolute, which suits the small values used here. A NaN is near nothing and
// fails, so a normalisation that divides by zero shows up.
void expectNear(const Vec3& actual, const Vec3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-6) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-6) << what;
}

// The indices exist twice, in faces and in triangles. When preparation redirects a face to a
// copied vertex, both must change, or drawing and normals would use different vertices.
void expectTrianglesMatchFaces(const MeshObject& o) {
    ASSERT_EQ(o.triangles.size(), o.faces.size());
    for (std::size_t f = 0; f < o.faces.size(); ++f) {
        EXPECT_EQ(o.triangles[f].a, o.faces[f].a);
        EXPECT_EQ(o.triangles[f].b, o.faces[f].b);
        EXPECT_EQ(o.triangles[f].c, o.faces[f].c);
    }
}

}  // namespace

TEST(Normals, CubeWithSixSmoothingWordsSplitsEveryCornerIntoThree) {
    writer3ds::Mesh cube = writer3ds::cube("box");
    // Each side's two triangles share one word and no two sides have the same. Three sides meet at
    // each of the 8 corners, so each corner needs three vertices: 8 x 3 = 24.
    cube.smoothing = {1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32};
    MeshSceneFile scene;
    scene.objects.push_back(objectFrom(cube));
    prepareScene(scene);

    const MeshObject& o = scene.object(0);
    ASSERT_EQ(o.vertexCount(), 24);
    // The arrays beside the positions must grow with them, or the index of a copied vertex would
    // reach past their ends.
    EXPECT_EQ(o.texCoords.size(), 24u);
    EXPECT_EQ(o.tangents.size(), 24u);
    expectTrianglesMatchFaces(o);
    // Every vertex belongs to one side only, and its normal is that side's normal.
    std::set<std::tuple<float, float, float>> corners;
    for (const MeshFace& face : o.faces) {
        const Vec3 n = faceNormalOf(o, face);
        expectNear(face.normal, n, "face normal");
        // A vertex still shared by two sides could match only one of the two normals, so this loop
        // also proves that the split is complete.
        for (std::uint16_t v : {face.a, face.b, face.c}) expectNear(o.normals[v], n, "vertex normal");
    }
    // The set drops equal positions, compared exactly: 24 vertices fall back to the cube's 8
    // corners only if each copy has its original's coordinates to the last bit.
    for (const Vec3& p : o.positions) corners.insert({p.x, p.y, p.z});
    EXPECT_EQ(corners.size(), 8u);   // the copies sit where their originals are
}

TEST(Normals, OneSmoothingWordSplitsNothingAndAveragesTheFaces) {
    MeshSceneFile scene;
    // No words are set, so all faces keep the same default one and nothing has to be split.
    scene.objects.push_back(objectFrom(writer3ds::cube("box")));
    prepareScene(scene);
    const MeshObject& o = scene.object(0);
    ASSERT_EQ(o.vertexCount(), 8);
    // Corner 0 at the origin: faces of the three sides around it, two of them on two
    // triangles each, so the sum weights them by the triangles that touch the corner.
    Vec3 sum;
    int touching = 0;
    for (const MeshFace& face : o.faces) {
        if (face.a == 0 || face.b == 0 || face.c == 0) {
            const Vec3 n = faceNormalOf(o, face);
            sum = Vec3{sum.x + n.x, sum.y + n.y, sum.z + n.z};
            ++touching;
        }
    }
    // Six touching triangles are two on each of the three sides. The unit normals therefore add up
    // to (-2, -2, -2), of length sqrt(12), and the expected normal is about -0.577 on each axis.
    ASSERT_EQ(touching, 6);
    const float l = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
    expectNear(o.normals[0], Vec3{sum.x / l, sum.y / l, sum.z / l}, "corner 0");
    for (const Vec3& n : o.normals) EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0, 1e-6);
    // Outward: the corner at the origin points into the negative octant.
    EXPECT_LT(o.normals[0].x, 0.0f);
    EXPECT_LT(o.normals[0].y, 0.0f);
    EXPECT_LT(o.normals[0].z, 0.0f);
}

// Words are compared whole, not bit by bit. 0x3 and 0x1 have bit 0 in common and still separate
// the faces; both ends of the shared edge are copied, so 4 vertices become 6. Equal words leave 4.
// The last case shows that the top bit counts as a difference like the others and that 0 does not
// join with everything.
TEST(Normals, WordsThatShareBitsStillSplit) {
    struct Case {
        std::uint32_t first, second;
        int vertexCount;
    };
    const Case cases[] = {{0x3, 0x1, 6}, {0x1, 0x1, 4}, {0x80000000u, 0x0, 6}};
    for (const Case& c : cases) {
        writer3ds::Mesh m;
        m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
        // Vertices 2 and 3 belong to one face each, so only vertices 0 and 1 can ever be copied.
        m.faces = {{0, 1, 2}, {0, 3, 1}};   // sharing the edge 0-1
        m.smoothing = {c.first, c.second};
        MeshSceneFile scene;
        scene.objects.push_back(objectFrom(m));
        prepareScene(scene);
        const MeshObject& o = scene.object(0);
        // std::hex prints the two words as they are written in the table.
        EXPECT_EQ(o.vertexCount(), c.vertexCount) << std::hex << c.first << " and " << c.second;
        expectTrianglesMatchFaces(o);
        // The first face keeps the original vertices.
        EXPECT_EQ(o.faces[0].a, 0);
        EXPECT_EQ(o.faces[0].b, 1);
    }
}

TEST(Normals, ZeroAreaFacesGiveZeroNormalsAndUnusedVerticesStayZero) {
    writer3ds::Mesh m;
    // The first three points lie on the x axis, so their cross product is zero and has no
    // direction to normalise. The fourth is used by no face and collects no normal at all. Both
    // must end as zero vectors rather than NaN.
    m.positions = {0, 0, 0, 1, 0, 0, 2, 0, 0, 5, 5, 5};
    m.faces = {{0, 1, 2}};
    MeshSceneFile scene;
    scene.objects.push_back(objectFrom(m));
    prepareScene(scene);
    const MeshObject& o = scene.object(0);
    expectNear(o.faces[0].normal, Vec3{}, "face");
    for (const Vec3& n : o.normals) expectNear(n, Vec3{}, "vertex");
}

// The square has sides of 2 while u and v run from 0 to 1, so the position moves by 2 for each
// unit of u or v. The face vectors keep that length; the vertex vectors have length 1.
TEST(Tangents, FollowIncreasingUAndCompleteTheFrame) {
    writer3ds::Mesh m;
    m.positions = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0};
    m.faces = {{0, 1, 2}, {0, 2, 3}};
    MeshSceneFile scene;
    scene.objects.push_back(objectFrom(m));
    // The reference leads into scene.objects, so it shows the prepared values later on. Adding
    // another object after this line could move the storage and leave it dangling.
    MeshObject& o = scene.objects[0];
    const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
    // Texture coordinates have to be in place before prepareScene, because the tangents are
    // derived from them.
    for (int v = 0; v < 4; ++v) o.texCoords[v] = Vec2{uv[2 * v], uv[2 * v + 1]};
    prepareScene(scene);
    expectNear(o.faces[0].tangent, Vec3{2, 0, 0}, "face tangent: d position / d u");
    expectNear(o.faces[0].binormal, Vec3{0, 2, 0}, "face binormal: d position / d v");
    for (int v = 0; v < 4; ++v) {
        expectNear(o.normals[v], Vec3{0, 0, 1}, "normal");
        expectNear(o.tangents[v], Vec3{1, 0, 0}, "tangent");
        // (1,0,0) x (0,0,1) is (0,-1,0), so the vertex binormal points against the face binormal
        // checked above. Swapping the factors would flip it.
        expectNear(o.binormals[v], Vec3{0, -1, 0}, "binormal = tangent x normal");
    }
}

TEST(ObjectSpace, RemovesTheFrameAndKeepsItsScale) {
    struct Case {
        const char* what;
        // Three rows for the X, Y and Z axes, then the origin, with three floats each.
        float matrix[12];
        Vec3 world;
        // The expected position: relative to the frame's origin and turned back into its axes, but
        // with the frame's scale still in it.
        Vec3 local;
        Vec3 pivot;   // the node's pivot (1, 2, 3) after scaling and negation
    };
    // First case: (3,1,1) minus the origin is (2,0,0), and it stays 2 where a full inverse would
    // give 1. Second: (0,1,0) lies along the frame's X axis, hence (1,0,0). Third: X and Y are
    // parallel, so there is no inverse; (6,1,1) minus (5,0,0) is (1,1,1), multiplied by the axis
    // lengths 1, 2, 1. The pivot takes the same lengths and is negated: (1,2,3) becomes
    // (-1,-4,-3).
    const Case cases[] = {
        {"X = Y = Z = 2 about (1, 1, 1)", {2, 0, 0, 0, 2, 0, 0, 0, 2, 1, 1, 1}, {3, 1, 1}, {2, 0, 0}, {-2, -4, -6}},
        {"quarter turn about z", {0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {-1, -2, -3}},
        {"a flat frame is only moved and scaled", {1, 0, 0, 2, 0, 0, 0, 0, 1, 5, 0, 0}, {6, 1, 1}, {1, 2, 1}, {-1, -4, -3}},
    };
    for (const Case& c : cases) {
        MeshObject object;
        object.resizeVertices(1);
        object.positions[0] = c.world;
        // Widens each row of three to four floats, with 0, 0, 0, 1 as the last column. The origin
        // therefore lands in elements 12 to 14, and element 12 is matrix[9].
        for (int row = 0; row < 4; ++row) {
            for (int k = 0; k < 3; ++k) object.localMatrix[4 * row + k] = c.matrix[3 * row + k];
            object.localMatrix[4 * row + 3] = row == 3 ? 1.0f : 0.0f;
        }
        MeshSceneFile scene;
        scene.objects.push_back(object);
        NodeTrack node;
        node.pivots.push_back(Vec4{1, 2, 3, 0});
        scene.nodes.push_back(node);
        prepareScene(scene);
        expectNear(scene.object(0).positions[0], c.local, c.what);
        expectNear(scene.pivot(0), c.pivot, c.what);
        EXPECT_EQ(scene.object(0).localMatrix[12], c.matrix[9]) << "the frame itself stays as read";
    }
}

// The first key is the resting pose and goes to baseRotation; the baked frames start at angle 0.
// Each later key gives a turn relative to the key before it, so the angles add up: 0 at frame 0,
// 0.5 at frame 10 and 0.75 at frame 20.
TEST(Animation, RotationKeysAccumulateAndTheLastKeepsTurning) {
    const float a0 = 0.3f, a1 = 0.5f, a2 = 0.25f;
    MeshSceneFile scene;
    scene.objects.emplace_back();
    scene.frameCount = 30;
    NodeTrack node;
    // The order is x, y and z of the axis, then the angle, then the frame.
    node.rotationKeys = {{0, 0, -1, a0, 0}, {-1, 0, 0, a1, 10}, {0, -1, 0, a2, 20}};
    scene.nodes.push_back(node);
    prepareScene(scene);
    const NodeTrack& n = scene.nodes[0];
    EXPECT_EQ(n.baseRotation.z, -1.0f);
    EXPECT_EQ(n.baseRotation.w, a0);
    ASSERT_EQ(n.rotationFrames.size(), 30u);
    EXPECT_EQ(n.rotationFrames[0].w, 0.0f);
    EXPECT_FLOAT_EQ(n.rotationFrames[5].w, a1 / 2);
    EXPECT_FLOAT_EQ(n.rotationFrames[5].x, -0.5f);   // the axis blends toward key 1's
    EXPECT_FLOAT_EQ(n.rotationFrames[10].w, a1);
    EXPECT_EQ(n.rotationFrames[10].x, -1.0f);
    EXPECT_FLOAT_EQ(n.rotationFrames[20].w, a1 + a2);
    // After the last key the turn goes on at the pace of the last interval, a2 in 10 frames. Frame
    // 25 adds half of it, 0.75 + 0.125 = 0.875, and frame 29 nine tenths, so 0.975.
    EXPECT_FLOAT_EQ(n.rotationFrames[25].w, a1 + a2 + a2 / 2);
    EXPECT_FLOAT_EQ(n.rotationFrames[29].w, a1 + a2 + a2 * 0.9f);
    // Once the frames are baked the keys are released; preparing the same node again would find
    // none.
    EXPECT_TRUE(n.rotationKeys.empty());
}

// A single key leaves nothing to turn towards, so its angle appears in baseRotation only and the
// baked frames add no rotation.
TEST(Animation, SingleRotationKeyIsOnlyTheBaseRotation) {
    MeshSceneFile scene;
    scene.objects.emplace_back();
    scene.frameCount = 8;
    NodeTrack node;
    node.rotationKeys = {{0, -1, 0, 1.25f, 0}};
    scene.nodes.push_back(node);
    prepareScene(scene);
    EXPECT_EQ(scene.baseRotation(0).w, 1.25f);
    for (const Vec4& f : scene.nodes[0].rotationFrames) EXPECT_EQ(f.x + f.y + f.z + f.w, 0.0f);
}

TEST(Animation, PositionKeysInterpolateThenHoldTheLast) {
    MeshSceneFile scene;
    scene.objects.emplace_back();
    scene.frameCount = 20;
    NodeTrack node;
    // The order is x, y, z, then the frame. Between frames 0 and 10 the values grow evenly: x is 5
    // at frame 5, and z is 30 x 0.9 = 27 at frame 9.
    node.positionKeys = {{0, 0, 0, 0}, {10, 20, 30, 10}};
    scene.nodes.push_back(node);
    prepareScene(scene);
    const std::vector<Vec3>& f = scene.nodes[0].positionFrames;
    ASSERT_EQ(f.size(), 20u);
    EXPECT_EQ(f[0].x, 0.0f);
    EXPECT_FLOAT_EQ(f[5].x, 5.0f);
    EXPECT_FLOAT_EQ(f[9].z, 27.0f);
    // Unlike rotation, position stops at the last key, and as the value is held rather than
    // computed it can be compared exactly.
    for (int k = 10; k < 20; ++k) EXPECT_EQ(f[k].y, 20.0f) << k;
}

TEST(Animation, KeysAfterTheLastFrameAndOutOfOrderWriteNothingOutside) {
    MeshSceneFile scene;
    scene.objects.emplace_back();
    scene.frameCount = 5;
    NodeTrack node;
    // Frame 900 lies far past the 5 baked frames, and the last key goes back to frame 1. Keys are
    // taken in the order given: sorted by frame they would give 2 at frame 0 and about 1.009 at
    // frame 4, not the 1 and 2 expected below.
    node.positionKeys = {{1, 1, 1, 3}, {9, 9, 9, 900}, {2, 2, 2, 1}};
    // Here the first key already lies beyond the end and the second comes before it; the frames
    // must still keep their number.
    node.rotationKeys = {{0, 0, 1, 1, 700}, {0, 0, 1, 1, 2}};
    scene.nodes.push_back(node);
    prepareScene(scene);
    const std::vector<Vec3>& f = scene.nodes[0].positionFrames;
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0].x, 1.0f);     // before the first key: the first key
    EXPECT_EQ(f[4].x, 2.0f);     // the last key, held from its frame 1 to the end
    EXPECT_EQ(scene.nodes[0].rotationFrames.size(), 5u);
}

TEST(Animation, ObjectsWithoutNodesStandStillAtTheOrigin) {
    MeshSceneFile scene;
    scene.objects.resize(3);
    scene.frameCount = 12;
    // One node for three objects: preparation has to add the missing nodes, because object i is
    // sampled through node i.
    scene.nodes.resize(1);
    prepareScene(scene);
    ASSERT_EQ(scene.nodes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scene.nodes[i].positionFrames.size(), 12u);
        EXPECT_EQ(scene.nodes[i].rotationFrames.size(), 12u);
        EXPECT_EQ(scene.positionAt(i, 0.4).x, 0.0f);
        EXPECT_EQ(scene.rotationAt(i, 0.4).w, 0.0f);
        EXPECT_EQ(scene.baseRotation(i).w, 0.0f);
    }
}

TEST(Animation, SamplingBlendsNeighboursAndLoops) {
    MeshSceneFile scene;
    scene.objects.emplace_back();
    scene.frameCount = 4;
    NodeTrack node;
    // The frames are given directly and prepareScene is not called, so only the sampling is under
    // test. Each rotation angle is a tenth of the position's x, which lets one table serve both.
    node.positionFrames = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
    node.rotationFrames = {{0, 0, 1, 0}, {0, 0, 1, 1}, {0, 0, 1, 2}, {0, 0, 1, 3}};
    scene.nodes.push_back(node);
    struct Case {
        double phase;
        float x;
    };
    // The phase is a fraction of the loop, multiplied by the 4 frames. 0.125 is frame 0.5, halfway
    // between 0 and 10. 0.875 is frame 3.5, between the last frame and the first again: (30 + 0) /
    // 2 = 15. 0.9999 is almost back at the start, 30 x 0.0004 = 0.012, and 1.25 wraps to 0.25,
    // which is frame 1.
    const Case cases[] = {{0.0, 0}, {0.125, 5}, {0.5, 20}, {0.875, 15}, {0.9999, 0.012f}, {1.25, 10}};
    for (const Case& c : cases) {
        EXPECT_NEAR(scene.positionAt(0, c.phase).x, c.x, 1e-3) << c.phase;
        EXPECT_NEAR(scene.rotationAt(0, c.phase).w, c.x / 10, 1e-3) << c.phase;
    }
    // Converting a NaN to an integer index is undefined in C++, so it has to be caught before
    // that; the result is the first frame.
    EXPECT_EQ(scene.positionAt(0, std::nan("")).x, 0.0f);

    scene.frameCount = 1;
    scene.nodes[0].positionFrames = {{7, 0, 0}};
    // With a single frame, the frame and its neighbour are the same one, so every phase gives its
    // value.
    for (double phase : {0.0, 0.3, 0.99}) EXPECT_EQ(scene.positionAt(0, phase).x, 7.0f);
}

TEST(Preparation, FacesNamingMissingVerticesAreDropped) {
    writer3ds::Mesh m;
    m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Three vertices allow the indices 0 to 2. Index 3 is the first one outside, and the third
    // face has its bad index in the first place, so each position in a face is not taken on trust.
    m.faces = {{0, 1, 2}, {0, 1, 3}, {7, 1, 2}, {2, 1, 0}};
    MeshSceneFile scene;
    scene.objects.push_back(objectFrom(m));
    prepareScene(scene);
    const MeshObject& o = scene.object(0);
    ASSERT_EQ(o.triangleCount(), 2);
    expectTrianglesMatchFaces(o);
    // The last face moves up from place 3 to place 1, so the faces kept stay in order and leave no
    // gap.
    EXPECT_EQ(o.faces[1].a, 2);
}
