#include "show/content_shapes.h"

#include "toolkit/random.h"

namespace content {

namespace {
// Room for the most specks a block draws in one frame: the sparks' 2610.
SpeckBatch theSpeckBatch(2610);
}  // namespace

SplinePath pathFor(int points) {
    SplinePath path;
    path.points.reserve(points);
    path.channel2.reserve(points);
    path.channel3.reserve(points);
    return path;
}

SpeckBatch& speckBatch() { return theSpeckBatch; }

void addTumblingSpeck(SpeckBatch& batch, const Vec3Record& centre, double sceneTime, double size, double r, double g,
                      double b) {
    const double r1 = randomUnit(), r2 = randomUnit(), r3 = randomUnit(), r4 = randomUnit();
    batch.add(centre.x, centre.y, centre.z, size, 160 * sceneTime * (r4 + 1), r3 - 0.5, r2 - 0.5, r1 - 0.5, r, g, b);
}

}  // namespace content
