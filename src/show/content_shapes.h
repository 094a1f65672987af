#pragma once
// Pieces several content blocks build from: curve paths, and the tumbling specks of the sparks.
// The content rebuilds its curves every frame, each in a path of its own that is released when
// the curve has been drawn; a path made here holds its storage for the number of points the
// curve will have, so that building it allocates each list once.

#include "toolkit/speck_batch.h"
#include "toolkit/spline_path.h"

namespace content {

SplinePath pathFor(int points);

// The one batch the blocks of specks fill and draw, with room for the largest of them.
SpeckBatch& speckBatch();

// The speck placed, sized and coloured as given, turned by 160 S (r4 + 1) degrees about
// (r3 - 0.5, r2 - 0.5, r1 - 0.5) with four fresh random values r1 to r4, added to the batch.
void addTumblingSpeck(SpeckBatch& batch, Speck speck, double sceneTime);

}  // namespace content
