#pragma once
// The content rebuilds its curves every frame. They are built in two scratch paths that keep
// their storage from frame to frame, so that once the first frames have run, building a curve
// allocates nothing.

#include "toolkit/spline_path.h"

namespace content {

constexpr int scratchPathCount = 2;   // the vines need their guide and the tube at once

// Scratch path 0 or 1, emptied of its points (its storage kept).
SplinePath& emptyPath(int slot = 0);

}  // namespace content
