#pragma once
// Swept geometry gathered into arrays and drawn with as few draws as the primitives allow:
// one draw per run of primitives of one kind, each primitive still its own strip or quad
// list, in the order they were emitted. Every vertex carries the normal and texture
// coordinate immediate mode would have given it, converted to float, so the driver sees the
// same vertices as from the layer's begin / end. A colour set between primitives stays
// the current colour of the primitives after it (a run ends where it changes), as the driver
// then treats it as a constant; a colour set inside a primitive goes with every vertex.
//
// The arrays are shared by every batch and kept across frames. They are made at start-up for
// the largest block of the show; a batch that holds more draws what it has and goes on, so
// frames allocate nothing. Only one batch is alive at a time; GL state the primitives depend on
// (blending, texturing, programs, polygon mode, the matrices) must not change while it
// collects, so set it first or draw() at that point.

#include "toolkit/spline_path.h"

class VertexBatch final : public VertexSink {
public:
    VertexBatch();
    ~VertexBatch();   // draws what is still collected
    VertexBatch(const VertexBatch&) = delete;
    VertexBatch& operator=(const VertexBatch&) = delete;

    // What glColor3d / glColor3f would set: the colour of the vertices that follow.
    void colour(double red, double green, double blue);

    void begin(gfx::Primitive primitive) override;
    void texCoord(float u, float v) override;
    void normal(const Vec3Record& n) override;
    void vertex(const Vec3Record& p) override;
    void end() override;

    // Draws everything collected so far (between primitives, not inside one) and leaves the
    // current colour, normal and texture coordinate at the last values set, as immediate mode
    // leaves them.
    void draw();
};
