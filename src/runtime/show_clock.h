#pragma once
// The show clock and the frame driver's counters, kept in the run object (show_run.h) and read
// by the title overlay, the timing log and the capture.

struct ShowClock {
    double showTime = 0.0;     // seconds since the music started: the sum of frame steps
    double frameDelta = 0.0;   // the step of the current frame, never negative
    int framesDrawn = 0;
    int fpsFrames = 0;         // frames in the current frame-rate window
    double fpsSeconds = 0.0;   // seconds in the current frame-rate window

    // The Esc fade-out: asked for by the message loop (requestFade), drawn by the frame driver.
    bool finishing = false;
    double finishStart = 0.0;  // showTime when the fade-out began
};
