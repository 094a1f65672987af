#include "runtime/snapshot_rehearsal.h"

#include <algorithm>
#include <cmath>

#include "assets/mesh_model.h"

void SnapshotRehearsal::start(const MainScene& from, double endTime) {
    stop();
    if (!context) context = std::make_unique<RenderContext>();
    const long long frames = (long long)std::ceil(endTime * rehearsalRate);
    snapshots.resize(size_t(frames / snapshotEveryFrames + 1));
    for (SceneSnapshot& snapshot : snapshots) prepareSnapshot(snapshot, from);
    takeSnapshot(from, snapshots[0]);
    // Not restoreSnapshot: the shared generator and the flare camera belong to the show.
    scene.fluid.initialise(from.fluid.gridSize);
    copySceneInto(snapshots[0], scene);
    ready = 1;
    stopping = false;
    thread = std::thread([this] { rehearse(); });
}

void SnapshotRehearsal::stop() {
    stopping = true;
    if (thread.joinable()) thread.join();
}

int SnapshotRehearsal::latestIndexAtOrBefore(long long frame) const {
    const long long wanted = std::max(0LL, frame) / snapshotEveryFrames;
    return int(std::min<long long>(wanted, ready.load() - 1));
}

void SnapshotRehearsal::rehearse() {
    const double step = 1.0 / rehearsalRate;
    for (size_t index = 1; index < snapshots.size() && !stopping; ++index) {
        unsigned int randomAfter = 0;
        for (int frame = 0; frame < snapshotEveryFrames; ++frame) randomAfter = scene.advanceAside(step, *context, inputs);
        // A rehearsal draws nothing: the generator is where the dust's drift leaves it, the
        // flare camera as set up.
        copySceneState(scene, snapshots[index]);
        snapshots[index].randomState = randomAfter;
        snapshots[index].flareCamera = snapshots[0].flareCamera;
        ready = int(index) + 1;
    }
}
