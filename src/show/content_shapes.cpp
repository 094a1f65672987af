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

void addTumblingSpeck(SpeckBatch& batch, Speck speck, double sceneTime) {
    const double r1 = randomUnit(), r2 = randomUnit(), r3 = randomUnit(), r4 = randomUnit();
    speck.angle = 160 * sceneTime * (r4 + 1);
    speck.axisX = r3 - 0.5;
    speck.axisY = r2 - 0.5;
    speck.axisZ = r1 - 0.5;
    batch.add(speck);
}

}  // namespace content
