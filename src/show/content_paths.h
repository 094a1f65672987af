#pragma once
// The content rebuilds its curves every frame, each in a path of its own that is released
// when the curve has been drawn. A path made here holds its storage for the number of points
// the curve will have, so that building it allocates each list once.

#include "toolkit/spline_path.h"

namespace content {

SplinePath pathFor(int points);

}  // namespace content
