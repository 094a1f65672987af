/*
 * Reserving sets capacity only: the returned path still holds no points.
 */
#include "show/content_paths.h"

namespace content {

SplinePath pathFor(int points) {
    SplinePath path;
    path.points.reserve(points);
    path.channel2.reserve(points);
    path.channel3.reserve(points);
    return path;
}

}  // namespace content
