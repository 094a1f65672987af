#pragma once
// Closed uniform Catmull-Rom paths through control points, with up to two further per-point
// channels interpolated the same way, and the ribbons and tubes swept along them.

#include <vector>

#include "platform/display/draw.h"
#include "toolkit/geometry.h"

struct SplinePath {
    std::vector<Vec3Record> points;     // control point positions
    std::vector<Vec3Record> channel2;   // a second value per point; the tube's radius is its x
    std::vector<Vec3Record> channel3;   // a third value per point
    int channels = 1;                   // lists the full evaluation interpolates: 1, 2 or 3
    int count = 0;                      // number of control points n; indices wrap modulo n
};

// Appends one control point with its channel values and counts it.
void addPoint(SplinePath& path, const Vec3Record& position, const Vec3Record& channel2 = {},
              const Vec3Record& channel3 = {});

// The position at parameter t (t = i + f lies between points i and i + 1).
Vec3Record evaluatePosition(const SplinePath& path, double t);

// Writes x, y, z of the position, and of channel 3 when channels > 2 and channel 2 when
// channels >= 2, all from the same segment and fraction. The records' kinds are left as they are.
void evaluate(const SplinePath& path, double t, Vec3Record& position, Vec3Record& channel2,
              Vec3Record& channel3);

// Where swept geometry goes: the drawing layer's immediate mode, a vertex batch drawing it from arrays
// (toolkit/vertex_batch.h), or a recorder in tests.
struct VertexSink {
    virtual void begin(gfx::Primitive primitive) = 0;
    virtual void texCoord(float u, float v) = 0;
    virtual void normal(const Vec3Record& n) = 0;
    virtual void vertex(const Vec3Record& p) = 0;
    virtual void end() = 0;

protected:
    ~VertexSink() = default;
};

VertexSink& immediateModeSink();

// A textured quad strip of `segments` vertex pairs along the path from parameter 1,
// half-width along the up vector on each side.
void drawRibbon(const Vec3Record& up, const SplinePath& path, double uStart, double uEnd,
                double vTop, double vBottom, int segments, double halfWidth,
                VertexSink& sink = immediateModeSink());

// The same strip restricted to the sample indices firstIndex up to (not including) endIndex.
void drawRibbonSpan(const Vec3Record& up, const SplinePath& path, double uStart, double uEnd,
                    double vTop, double vBottom, int segments, int firstIndex, int endIndex,
                    double halfWidth, VertexSink& sink = immediateModeSink());

// A lit tube from startT to endT: `segments` triangle strips of sides + 1 vertex pairs, the
// radius from channel 2's x. The last segment ends at the fractional part of endT.
// Leaves path.channels at 2.
void drawTube(SplinePath& path, const Vec3Record& up, double startT, double endT, int segments,
              int sides, VertexSink& sink = immediateModeSink());
