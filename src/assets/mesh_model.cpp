/*
 * Sizes the vertex lists, empties a scene and samples its baked animation. Both samplers hand the
 * phase to one helper, which picks two neighbouring frames and a fraction, and then mix those
 * frames component by component. They index nodes and frames without a bounds check, so the frame
 * arrays must be filled first and frameCount must still match their length.
 */
#include "assets/mesh_model.h"

#include <cmath>

void MeshObject::resizeVertices(std::size_t n) {
    positions.assign(n, Vec3{});
    normals.assign(n, Vec3{});
    binormals.assign(n, Vec3{});
    tangents.assign(n, Vec3{});
    texCoords.assign(n, Vec2{});
    texCoords2.assign(n, Vec2{});
}

void MeshScene::reset() {
    objects.clear();
    lights.clear();
    materials.clear();
}

namespace {

// The two frames around phase t and the blend between them; frame indices wrap so that
// the animation loops.
struct FrameBlend {
    std::size_t first;
    std::size_t second;
    double fraction;
};

// With 4 frames and t = 0.875, f is 3.5, giving first 3, second fmod(4, 4) = 0 and fraction 0.5. A
// frameCount of 0 counts as 1, matching the single entry that makeFrameArrays still allocates.
FrameBlend frameBlend(std::uint32_t frameCount, double t) {
    const double n = frameCount == 0 ? 1.0 : static_cast<double>(frameCount);
    double f = n * t;
    // A NaN or infinite phase falls back to frame 0.
    if (!std::isfinite(f)) f = 0.0;
    const double whole = std::trunc(f);
    const double count = n;
    // fmod keeps negative or huge phases inside the frame range instead of overflowing a cast.
    const double i0 = std::fmod(whole, count);
    const double i1 = std::fmod(std::trunc(f + 1.0), count);
    auto wrap = [count](double i) { return static_cast<std::size_t>(i < 0 ? i + count : i); };
    return FrameBlend{wrap(i0), wrap(i1), f - whole};
}

}  // namespace

Vec3 MeshScene::positionAt(int i, double t) const {
    const std::vector<Vec3>& frames = nodes[i].positionFrames;
    const FrameBlend blend = frameBlend(frameCount, t);
    const Vec3& a = frames[blend.first];
    const Vec3& b = frames[blend.second];
    const double s = blend.fraction;
    return Vec3{static_cast<float>(a.x + (b.x - a.x) * s), static_cast<float>(a.y + (b.y - a.y) * s),
                static_cast<float>(a.z + (b.z - a.z) * s)};
}

Vec4 MeshScene::rotationAt(int i, double t) const {
    const std::vector<Vec4>& frames = nodes[i].rotationFrames;
    const FrameBlend blend = frameBlend(frameCount, t);
    const Vec4& a = frames[blend.first];
    const Vec4& b = frames[blend.second];
    const double s = blend.fraction;
    return Vec4{static_cast<float>(a.x + (b.x - a.x) * s), static_cast<float>(a.y + (b.y - a.y) * s),
                static_cast<float>(a.z + (b.z - a.z) * s), static_cast<float>(a.w + (b.w - a.w) * s)};
}
