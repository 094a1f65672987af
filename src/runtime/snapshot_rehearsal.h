#pragma once
// The copies of the scene a seek starts from: the show rehearsed from its start at 60 frames a
// second on a thread of its own, as a capture rehearses it, with a snapshot every few seconds
// of show time. A seek restores the nearest earlier one and rehearses only the rest.

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "show/main_scene.h"
#include "show/scene_snapshot.h"
#include "toolkit/frame_inputs.h"
#include "toolkit/render_context.h"

constexpr int rehearsalRate = 60;          // frames a show second, as a capture at its default rate
// A snapshot each second of show time: a seek rehearses at most a second's frames (a few
// milliseconds) before its lead-in. About 135 KB each, some 27 MB for the show.
constexpr int snapshotEveryFrames = 60;

class SnapshotRehearsal {
public:
    ~SnapshotRehearsal() { stop(); }
    // Copies the scene as set up (before its first frame) and starts rehearsing it to the end
    // of the show. Everything is allocated here, on the caller's thread: the rehearsal's own
    // thread needs no memory.
    void start(const MainScene& scene, double endTime);
    void stop();

    // The latest snapshot at or before frame (frames counted from show time 0 at the rehearsal
    // rate: snapshot i holds the state after frame i x snapshotEveryFrames). The first one is the
    // set-up itself and is there as soon as start returns.
    int latestIndexAtOrBefore(long long frame) const;
    const SceneSnapshot& snapshot(int index) const { return snapshots[index]; }
    static long long frameOf(int index) { return (long long)index * snapshotEveryFrames; }

private:
    void rehearse();

    MainScene scene;                 // the rehearsal's own copy, never drawn
    // The scene's advance sets the camera of the frame in a render context and the title's
    // value in the frame inputs: the rehearsal has its own of both, and touches nothing shared.
    std::unique_ptr<RenderContext> context;
    FrameInputs inputs;
    std::vector<SceneSnapshot> snapshots;
    std::atomic<int> ready{0};       // snapshots finished, in order
    std::atomic<bool> stopping{false};
    std::thread thread;
};
