#include "show/content_paths.h"

namespace content {

SplinePath& emptyPath(int slot) {
    static SplinePath paths[scratchPathCount];
    SplinePath& path = paths[slot == 1 ? 1 : 0];
    path.points.clear();
    path.channel2.clear();
    path.channel3.clear();
    path.channels = 1;
    path.count = 0;
    return path;
}

}  // namespace content
