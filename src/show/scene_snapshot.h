#pragma once
// Everything of the scene that carries from one frame to the next, copied out and back in, so
// that the show can be brought to a moment from a copy made earlier instead of from its start.
// The pictures that feed back (the scene image, the glows) are not part of it: drawn again from
// black for a few frames before the moment, they settle as they are in a capture.

#include <vector>

#include "effects/dust_field.h"
#include "show/main_scene.h"
#include "toolkit/geometry.h"

struct RenderContext;

struct SceneSnapshot {
    double phase = 0.0;
    double sceneTime = 0.0;
    double rawClock = 0.0;
    double frameStep = 0.0;
    std::vector<Vec3Record> starPositions;
    std::vector<Vec3Record> starSpeeds;
    std::vector<float> velocityX;
    std::vector<float> velocityY;
    std::vector<float> sourceX;
    std::vector<float> sourceY;
    DustField dust;
    unsigned int randomState = 1;
    CameraView flareCamera;
};

// Sizes the snapshot for the scene once, so that taking one later allocates nothing.
void prepareSnapshot(SceneSnapshot& snapshot, const MainScene& scene);
// The scene with the shared random generator and the flare camera as they stand.
void takeSnapshot(const MainScene& scene, SceneSnapshot& snapshot);
// Only the scene's own state: safe on a thread of its own for a scene of its own.
void copySceneState(const MainScene& scene, SceneSnapshot& snapshot);
// The scene, the shared random generator and the flare camera as they were. The scene's
// fluid must have the snapshot's size (it does once both come from the same set-up).
void restoreSnapshot(const SceneSnapshot& snapshot, MainScene& scene);
// The pictures the scene feeds back from frame to frame (the scene image, the glows) black
// again, as the set-up leaves them: the frames drawn after this are those of a capture that
// starts there.
void blackOutFeedback(RenderContext& context);

// Only into the scene's own state.
void copySceneInto(const SceneSnapshot& snapshot, MainScene& scene);
