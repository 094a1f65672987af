/*
 * Turns control points into a smooth closed curve and sweeps flat ribbons and round tubes along
 * it. A parameter is first resolved to four neighbouring indices and a fraction, and a cubic blend
 * of those four points then gives the position or channel value. The ribbon and tube builders
 * sample the curve this way and pass their vertices to a VertexSink between its begin and end, so
 * the same geometry can go to immediate mode or elsewhere. Nothing is cached between samples; the
 * only shared object is the stateless immediate-mode sink.
 */
#include "toolkit/spline_path.h"
#include "platform/display/draw.h"

#include <algorithm>
#include <cmath>

namespace {

struct Segment {
    int p0 = 0, p1 = 0, p2 = 0, p3 = 0;   // neighbour indices around the segment p1 -> p2
    double fraction = 0.0;
};

// The % operator keeps the sign of its left operand, so a negative remainder is lifted by n: with
// n = 6, index -1 gives 5. n must be above 0.
int wrapIndex(long long index, int n) {
    const long long r = index % n;
    return static_cast<int>(r < 0 ? r + n : r);
}

// Only points that every list in use actually holds take part.
int usablePointCount(const SplinePath& path) {
    // A negative count becomes 0, which the evaluators treat as an empty path.
    return std::max(0, std::min(path.count, static_cast<int>(path.points.size())));
}

Segment selectSegment(int n, double t) {
    Segment s;
    // NaN or infinity would reach the integer conversion below, where the result is undefined.
    if (!std::isfinite(t)) t = 0.0;
    long long i = 0;
    // Strictly inside this range i - 1 to i + 2 are all valid indices, so the parameter is used
    // without the shift, which would cost fraction bits.
    if (t > 2.0 && t < n - 2.0) {
        i = static_cast<long long>(t);
        s.fraction = t - static_cast<double>(i);
    } else {
        // Shifting by 10000 laps keeps parameters down to -10000 n positive; the index wraps
        // modulo n either way, so paths with fewer than five points and far parameters stay
        // inside the lists.
        const double shifted = t + 10000.0 * n;
        // With n = 6 and t = -0.25, shifted is 59999.75: the fraction is 0.75 and 59999 modulo 6
        // is 5, so the segment runs from point 5 to point 0.
        const double whole = std::trunc(shifted);
        s.fraction = shifted - whole;
        // The fmod comes before the cast so that a huge parameter still fits the integer type.
        i = wrapIndex(static_cast<long long>(std::fmod(whole, static_cast<double>(n))), n);
    }
    s.p1 = static_cast<int>(i);
    s.p0 = wrapIndex(i - 1, n);
    s.p2 = wrapIndex(i + 1, n);
    s.p3 = wrapIndex(i + 2, n);
    return s;
}

// Cubic from v1 at f = 0 to v2 at f = 1, whose end slopes are half the difference of the
// neighbours on either side. Adjoining segments share that slope, so the curve has no kink at a
// point. Values 0, 1, 3, 4 at f = 0.5 give 1 + 0.75 + 0.375 - 0.125 = 2.
double hermite(double v0, double v1, double v2, double v3, double f) {
    const double m1 = (v2 - v0) / 2.0;
    const double m2 = (v3 - v1) / 2.0;
    return v1 + m1 * f + (3.0 * (v2 - v1) - 2.0 * m1 - m2) * f * f +
           (2.0 * (v1 - v2) + m1 + m2) * f * f * f;
}

void interpolate(const std::vector<Vec3Record>& list, const Segment& s, Vec3Record& result) {
    const Vec3Record& a = list[s.p0];
    const Vec3Record& b = list[s.p1];
    const Vec3Record& c = list[s.p2];
    const Vec3Record& d = list[s.p3];
    result.x = hermite(a.x, b.x, c.x, d.x, s.fraction);
    result.y = hermite(a.y, b.y, c.y, d.y, s.fraction);
    result.z = hermite(a.z, b.z, c.z, d.z, s.fraction);
}

struct ImmediateModeSink final : VertexSink {
    void begin(gfx::Primitive primitive) override { gfx::begin(primitive); }
    void texCoord(float u, float v) override { gfx::setTexCoord(u, v); }
    void normal(const Vec3Record& n) override {
        gfx::setNormal(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z));
    }
    void vertex(const Vec3Record& p) override {
        gfx::vertex(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    }
    void end() override { gfx::end(); }
};

void emitRibbonPair(VertexSink& sink, const Vec3Record& up, const SplinePath& path, double t,
                    float u, double vTop, double vBottom, double halfWidth) {
    const Vec3Record centre = evaluatePosition(path, t);
    // The up vector is not normalised here, so its length scales the ribbon's width too.
    const Vec3Record side = scale(up, halfWidth);
    sink.texCoord(u, static_cast<float>(vTop));
    sink.vertex(add(centre, side));
    sink.texCoord(u, static_cast<float>(vBottom));
    sink.vertex(subtract(centre, side));
}

// The ring frame at a point heading from `from` to `to`: A and B span the ring's plane.
void ringFrame(const Vec3Record& from, const Vec3Record& to, const Vec3Record& up, Vec3Record& a,
               Vec3Record& b) {
    Vec3Record tangent = subtract(to, from);
    normalise(tangent);
    // The up vector must not be parallel to the heading: the cross product would be zero and leave
    // the ring without a direction.
    Vec3Record side = cross(tangent, up);
    normalise(side);
    a = cross(tangent, side);
    normalise(a);
    b = cross(a, tangent);
    normalise(b);
}

}  // namespace

void addPoint(SplinePath& path, const Vec3Record& position, const Vec3Record& channel2,
              const Vec3Record& channel3) {
    path.points.push_back(position);
    path.channel2.push_back(channel2);
    path.channel3.push_back(channel3);
    // Taken from the list's size, so count matches the points even if it was changed by hand
    // before.
    path.count = static_cast<int>(path.points.size());
}

Vec3Record evaluatePosition(const SplinePath& path, double t) {
    Vec3Record result;
    const int n = usablePointCount(path);
    if (n == 0) return result;
    interpolate(path.points, selectSegment(n, t), result);
    return result;
}

void evaluate(const SplinePath& path, double t, Vec3Record& position, Vec3Record& channel2,
              Vec3Record& channel3) {
    const int n = usablePointCount(path);
    // An empty path leaves the caller's records untouched.
    if (n == 0) return;
    const Segment s = selectSegment(n, t);
    interpolate(path.points, s, position);
    // A channel list shorter than the path is not interpolated rather than read past its end.
    if (path.channels > 2 && static_cast<int>(path.channel3.size()) >= n)
        interpolate(path.channel3, s, channel3);
    if (path.channels >= 2 && static_cast<int>(path.channel2.size()) >= n)
        interpolate(path.channel2, s, channel2);
}

VertexSink& immediateModeSink() {
    static ImmediateModeSink sink;
    return sink;
}

void drawRibbon(const Vec3Record& up, const SplinePath& path, double uStart, double uEnd,
                double vTop, double vBottom, int segments, double halfWidth, VertexSink& sink) {
    if (segments <= 0) return;
    const double du = (uEnd - uStart) / segments;
    // Samples start at 1 and stop one step short of count - 4: 13 points and 4 segments give t =
    // 1, 3, 5, 7. Likewise u stops one step before uEnd.
    const double dt = (path.count - 5.0) / segments;
    sink.begin(gfx::Primitive::quadStrip);
    for (int k = 0; k < segments; ++k) {
        const float u = static_cast<float>(uStart + k * du);
        emitRibbonPair(sink, up, path, 1.0 + k * dt, u, vTop, vBottom, halfWidth);
    }
    sink.end();
}

void drawRibbonSpan(const Vec3Record& up, const SplinePath& path, double uStart, double uEnd,
                    double vTop, double vBottom, int segments, int firstIndex, int endIndex,
                    double halfWidth, VertexSink& sink) {
    if (segments <= 0) return;
    const double du = (uEnd - uStart) / segments;
    sink.begin(gfx::Primitive::quadStrip);
    for (int k = firstIndex; k < endIndex; ++k) {
        // Texture u counts from firstIndex, so a span starts at uStart wherever it lies on the
        // path.
        const float u = static_cast<float>(uStart + (k - firstIndex) * du);
        const double t = k * (path.count - 5.0) / segments;
        emitRibbonPair(sink, up, path, t, u, vTop, vBottom, halfWidth);
    }
    sink.end();
}

void drawTube(SplinePath& path, const Vec3Record& up, double startT, double endT, int segments,
              int sides, VertexSink& sink) {
    // The radius lives in channel 2, which evaluate fills only when channels is at least 2. This
    // is set even when nothing is drawn.
    path.channels = 2;
    if (segments <= 0 || sides <= 0) return;
    const double whole = std::trunc(endT) - std::trunc(startT);
    const double frac = endT - std::trunc(endT);
    // Only whole parameters are shared out among the segments: 0 to 4.5 in 8 segments steps by
    // 0.5, and the remaining 0.5 is used as frac on the last segment.
    const double step = whole / segments;
    double t0 = startT, t1 = t0 + step, t2 = t0 + 2.0 * step;
    const double pi = 3.14159265358979323846;

    for (int i = 0; i < segments; ++i) {
        Vec3Record p0, p1, radius0, radius1, unused;
        evaluate(path, t0, p0, radius0, unused);
        evaluate(path, t1, p1, radius1, unused);
        const Vec3Record p2 = evaluatePosition(path, t2);
        t0 += step;
        t1 += step;
        t2 += step;
        // The last segment grows with the fractional part of the end parameter.
        if (i == segments - 1) p1 = add(p0, scale(subtract(p1, p0), frac));

        Vec3Record a0, b0, a1, b1;
        ringFrame(p0, p1, up, a0, b0);
        // The far ring is turned by the heading of the following segment, which is what the next
        // strip uses for its near ring, so neighbouring strips meet.
        ringFrame(p1, p2, up, a1, b1);

        sink.begin(gfx::Primitive::triangleStrip);
        // Running k up to and including sides repeats the first direction and closes the ring: 4
        // sides make 5 vertex pairs.
        for (int k = 0; k <= sides; ++k) {
            const double theta = -2.0 * pi * k / sides;
            const double s = std::sin(theta), c = std::cos(theta);
            const Vec3Record n0 = add(scale(a0, s), scale(b0, c));
            const Vec3Record n1 = add(scale(a1, s), scale(b1, c));
            // Each normal goes before its vertex, because immediate mode gives a vertex the normal
            // current at that moment.
            sink.normal(n0);
            sink.vertex(add(p0, scale(n0, radius0.x)));
            sink.normal(n1);
            sink.vertex(add(p1, scale(n1, radius1.x)));
        }
        sink.end();
    }
}
