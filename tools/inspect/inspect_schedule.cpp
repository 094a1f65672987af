// zenthar-inspect schedule: the scene clocks of every frame of a capture, so that whoever times
// the music can find the show time of each cue.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "inspect.h"
#include "show/scene_timeline.h"

namespace {

constexpr double showEndTime = 202.8f;   // the frame driver's single-precision end of show
constexpr int maxFps = 10000;

}  // namespace

int inspectSchedule(int argc, char** argv) {
    int fps = 60;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--fps=", 6) == 0) {
            if (!parseFps(argv[i] + 6, maxFps, fps)) {
                std::fprintf(stderr, "zenthar-inspect schedule: --fps needs a whole number from 1 to %d, not '%s'\n",
                             maxFps, argv[i] + 6);
                return 2;
            }
        } else {
            std::fprintf(stderr, "zenthar-inspect schedule: unknown argument '%s'\nusage: zenthar-inspect schedule [--fps=N]\n",
                         argv[i]);
            return 2;
        }
    }

    // The same clocks the scene keeps, advanced by the same fixed step a capture uses, for the
    // frames a capture of the whole show writes: frame k at show time k / fps, up to the end of
    // the show (the frame past it ends the show and is not written).
    double rawClock = 0, phase = timeline::startPhase, sceneTime = timeline::startSceneTime, frameStep = 0;
    const double captureStep = 1.0 / fps;
    std::printf("show_time,scene_time,phase\n");
    for (long long frame = 1; double(frame) / fps <= showEndTime; ++frame) {
        timeline::advanceClocks({rawClock, phase, sceneTime, frameStep}, captureStep);
        std::printf("%.6f,%.6f,%.6f\n", double(frame) / fps, sceneTime, phase);
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
