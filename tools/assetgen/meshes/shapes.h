#pragma once
// The mesh shapes, built in their own object space; the scenes place them in the world.

#include "meshes/tds_writer.h"

struct Shape {
    std::vector<Vec3f> positions;
    std::vector<Vec2f> texCoords;
    std::vector<TdsFace> faces;
};

// A smooth sphere shell with round windows in three bands, each opening ringed by a rounded
// lip that curls inwards; the lips are a smoothing group of their own.
Shape windowedSphere(float radius, int segments, int rings);

// A tube with a four-pointed star cross-section wound along a trefoil knot, the star twisting
// as it goes. Each side of the star is its own smoothing group: sharp ridges, smooth flanks.
Shape twistedKnot(int segments, float scale, float starOuter, float starInner, float twists);

// A subdivided icosahedron, smooth but for a crease round its equator.
Shape icosphere(float radius, int subdivisions);

// An icosphere whose twelve original corners are pulled out into spikes; every spike's faces
// form one smoothing group.
Shape spikyStar(float coreRadius, float spikeRadius);
