#pragma once
// Where the show's scene-time cues fall in the music. The show advances its scene clock by
// a time-warped frame step (slow at first, real speed from 24 s, faster late in the show),
// so the composition converts every cue to show time, the time the music plays at.

// Show time (seconds since the music started) at which the scene clock reaches `sceneTime`.
double showTimeAtScene(double sceneTime);

// One moment of the choreography that the music marks.
struct Cue {
    const char* name;
    double sceneTime;
};

extern const Cue musicCues[];
extern const int musicCueCount;
