#include "meshes/shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace {

constexpr double pi = 3.14159265358979323846;

struct V3 {
    double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 normalise(V3 a) {
    const double l = std::sqrt(dot(a, a));
    return l > 1e-12 ? a * (1 / l) : a;
}
Vec3f toFloat(V3 a) { return {float(a.x), float(a.y), float(a.z)}; }
V3 toDouble(Vec3f a) { return {a.x, a.y, a.z}; }

uint16_t index16(size_t i) { return uint16_t(i); }

// Spherical mapping for shapes without a natural parameterisation.
Vec2f sphericalUv(V3 p) {
    const V3 n = normalise(p);
    return {float(0.5 + std::atan2(n.x, n.z) / (2 * pi)), float(0.5 - std::asin(std::max(-1.0, std::min(1.0, n.y))) / pi)};
}

}  // namespace

Shape windowedSphere(float radius, int segments, int rings) {
    // Window centres: eight round the equator, six in each band at 40 degrees, offset.
    struct Window {
        V3 centre;
        double size;   // angular radius
    };
    std::vector<Window> windows;
    for (int k = 0; k < 8; ++k) {
        const double a = 2 * pi * (k + 0.5) / 8;
        windows.push_back({V3{std::sin(a), 0, std::cos(a)}, 0.24});
    }
    for (const double lat : {0.7, -0.7})
        for (int k = 0; k < 6; ++k) {
            const double a = 2 * pi * k / 6 + (lat > 0 ? 0.3 : -0.3);
            windows.push_back({V3{std::cos(lat) * std::sin(a), std::sin(lat), std::cos(lat) * std::cos(a)}, 0.19});
        }
    const double rim = 0.07;   // angular width of the bevel round each window

    Shape s;
    std::vector<int> nearest;      // the window each vertex belongs to, or -1
    std::vector<bool> cut;         // the vertex lay inside a window and was moved onto its edge
    for (int r = 0; r <= rings; ++r)
        for (int k = 0; k <= segments; ++k) {
            const double theta = pi * r / rings, phi = 2 * pi * k / segments;
            V3 p{std::sin(theta) * std::sin(phi), std::cos(theta), std::sin(theta) * std::cos(phi)};
            int which = -1;
            double best = 10;
            for (size_t w = 0; w < windows.size(); ++w) {
                const double angle = std::acos(std::max(-1.0, std::min(1.0, dot(p, windows[w].centre))));
                if (angle - windows[w].size < best) {
                    best = angle - windows[w].size;
                    which = int(w);
                }
            }
            bool inside = false;
            double depth = 1;
            if (which >= 0 && best < rim) {
                const Window& w = windows[size_t(which)];
                // Inside the window: onto its circle, so the opening is round however coarse
                // the grid. Near it: the shell curls inwards in a rounded lip.
                const V3 c = w.centre;
                V3 side = p - c * dot(p, c);
                if (dot(side, side) < 1e-12) side = normalise(cross(c, V3{0, 1, 0.1}));
                side = normalise(side);
                if (best < 0) {
                    inside = true;
                    p = c * std::cos(w.size) + side * std::sin(w.size);
                    best = 0;
                }
                const double f = 1 - best / rim;   // 1 at the edge, 0 where the rim begins
                depth = 1 - 0.06 * f * f;
            }
            s.positions.push_back(toFloat(p * (radius * depth)));
            s.texCoords.push_back({float(k) / segments, float(r) / rings});
            nearest.push_back(best < rim ? which : -1);
            cut.push_back(inside);
        }
    for (int r = 0; r < rings; ++r)
        for (int k = 0; k < segments; ++k) {
            const uint16_t a = index16(r * (segments + 1) + k), b = index16(a + 1);
            const uint16_t c = index16(a + segments + 1), d = index16(c + 1);
            // Seen from outside, counter-clockwise: down the ring, then along it. Triangles
            // with every corner inside a window are the opening; the rims are a smoothing
            // group of their own, so the shading creases where the lip begins.
            const auto add = [&](uint16_t i, uint16_t j, uint16_t l) {
                if (cut[i] && cut[j] && cut[l]) return;
                const bool onRim = nearest[i] >= 0 || nearest[j] >= 0 || nearest[l] >= 0;
                s.faces.push_back({i, j, l, onRim ? 2u : 1u});
            };
            if (r > 0) add(a, c, b);
            if (r < rings - 1) add(b, c, d);
        }
    return s;
}

Shape twistedKnot(int segments, float scale, float starOuter, float starInner, float twists) {
    Shape s;
    auto curve = [&](double t) {
        return V3{std::sin(t) + 2 * std::sin(2 * t), std::cos(t) - 2 * std::cos(2 * t), -std::sin(3 * t)} * scale;
    };
    // Rotation-minimising frames along the closed curve, with the twist left at the seam
    // spread evenly over the loop so that the tube closes without a jump.
    std::vector<V3> centres(segments), tangents(segments), normals(segments);
    for (int i = 0; i < segments; ++i) {
        const double t = 2 * pi * i / segments;
        centres[i] = curve(t);
        tangents[i] = normalise(curve(t + 1e-4) - curve(t - 1e-4));
    }
    normals[0] = normalise(cross(tangents[0], V3{0, 0, 1}));
    for (int i = 1; i < segments; ++i) {
        const V3 n = normals[i - 1];
        normals[i] = normalise(n - tangents[i] * dot(n, tangents[i]));
    }
    const V3 carried = normalise(normals[segments - 1] - tangents[0] * dot(normals[segments - 1], tangents[0]));
    const double seam = std::atan2(dot(cross(carried, normals[0]), tangents[0]), dot(carried, normals[0]));

    const int corners = 8;   // four points and four notches
    for (int i = 0; i <= segments; ++i) {
        const int w = i % segments;
        const double along = double(i) / segments;
        const V3 t = tangents[w], n0 = normals[w], b0 = cross(t, n0);
        const double spin = seam * along + 2 * pi * twists * along;
        for (int c = 0; c <= corners; ++c) {
            const double angle = 2 * pi * c / corners + spin;
            const double r = (c % 2 == 0) ? starOuter : starInner;
            const V3 p = centres[w] + (n0 * std::cos(angle) + b0 * std::sin(angle)) * r;
            s.positions.push_back(toFloat(p));
            s.texCoords.push_back({float(along * 6), float(double(c) / corners)});
        }
    }
    for (int i = 0; i < segments; ++i)
        for (int c = 0; c < corners; ++c) {
            const uint16_t a = index16(i * (corners + 1) + c), b = index16(a + 1);
            const uint16_t d = index16(a + corners + 1), e = index16(d + 1);
            const uint32_t group = 1u << c;
            s.faces.push_back({a, b, e, group});
            s.faces.push_back({a, e, d, group});
        }
    // Orient the faces outwards: a face whose normal points towards the tube's axis is flipped.
    for (TdsFace& f : s.faces) {
        const V3 pa = toDouble(s.positions[f.a]), pb = toDouble(s.positions[f.b]), pc = toDouble(s.positions[f.c]);
        const int ring = f.a / (corners + 1);
        const V3 outward = ((pa + pb + pc) * (1.0 / 3)) - centres[ring % segments];
        if (dot(cross(pb - pa, pc - pa), outward) < 0) std::swap(f.b, f.c);
    }
    return s;
}

namespace {

struct Icosahedron {
    std::vector<V3> points;
    std::vector<std::array<int, 3>> faces;
};

Icosahedron subdividedIcosahedron(int subdivisions) {
    const double g = (1 + std::sqrt(5.0)) / 2;
    Icosahedron m;
    for (const V3 p : {V3{-1, g, 0}, V3{1, g, 0}, V3{-1, -g, 0}, V3{1, -g, 0}, V3{0, -1, g}, V3{0, 1, g},
                       V3{0, -1, -g}, V3{0, 1, -g}, V3{g, 0, -1}, V3{g, 0, 1}, V3{-g, 0, -1}, V3{-g, 0, 1}})
        m.points.push_back(normalise(p));
    m.faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
               {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
               {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (int level = 0; level < subdivisions; ++level) {
        std::map<std::pair<int, int>, int> middles;
        auto middle = [&](int a, int b) {
            const auto key = std::minmax(a, b);
            const auto found = middles.find(key);
            if (found != middles.end()) return found->second;
            m.points.push_back(normalise((m.points[a] + m.points[b]) * 0.5));
            return middles[key] = int(m.points.size() - 1);
        };
        std::vector<std::array<int, 3>> finer;
        for (const auto& f : m.faces) {
            const int ab = middle(f[0], f[1]), bc = middle(f[1], f[2]), ca = middle(f[2], f[0]);
            finer.push_back({f[0], ab, ca});
            finer.push_back({f[1], bc, ab});
            finer.push_back({f[2], ca, bc});
            finer.push_back({ab, bc, ca});
        }
        m.faces = std::move(finer);
    }
    return m;
}

}  // namespace

Shape icosphere(float radius, int subdivisions) {
    const Icosahedron m = subdividedIcosahedron(subdivisions);
    Shape s;
    for (const V3& p : m.points) {
        s.positions.push_back(toFloat(p * radius));
        s.texCoords.push_back(sphericalUv(p));
    }
    // Two hemispheres in two smoothing groups: a fine crease runs round the equator.
    for (const auto& f : m.faces) {
        const double y = m.points[f[0]].y + m.points[f[1]].y + m.points[f[2]].y;
        s.faces.push_back({index16(f[0]), index16(f[1]), index16(f[2]), y >= 0 ? 1u : 2u});
    }
    return s;
}

Shape spikyStar(float coreRadius, float spikeRadius) {
    const Icosahedron m = subdividedIcosahedron(1);
    Shape s;
    for (size_t i = 0; i < m.points.size(); ++i) {
        const double r = i < 12 ? spikeRadius : coreRadius;   // the first twelve are the corners
        s.positions.push_back(toFloat(m.points[i] * r));
        s.texCoords.push_back(sphericalUv(m.points[i]));
    }
    for (const auto& f : m.faces) {
        // Faces touching a corner belong to that spike; the valleys between spikes share one group.
        uint32_t group = 1u << 31;
        for (const int v : f)
            if (v < 12) group = 1u << v;
        s.faces.push_back({index16(f[0]), index16(f[1]), index16(f[2]), group});
    }
    return s;
}
