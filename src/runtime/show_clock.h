#pragma once
// The show clock and the frame driver's counters, shared with the shell (Esc fade start)
// and the title overlay and timing log.

struct FrameInputs;

extern double showTime;     // seconds since the music started: the sum of frame steps
extern double frameDelta;   // the step of the current frame, never negative
extern int framesDrawn;
extern int fpsFrames;       // frames in the current frame-rate window
extern double fpsSeconds;   // seconds in the current frame-rate window

// The Esc fade-out: set by the message loop, drawn by the frame driver.
extern bool finishing;
extern double finishStart;  // showTime when the fade-out began

// The block handed to the scene every frame, owned by the frame driver.
extern FrameInputs frameInputs;
