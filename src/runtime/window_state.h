#pragma once
// The shell's window, kept in the run object (show_run.h): what the shell opened, and the
// little input state the rest of the program reads.

#include "runtime/frame_layout.h"

struct WindowState {
    bool windowActive = true;    // false while minimised
    bool keyState[256] = {};     // by key code; only Esc is read
    bool escapePressed = false;  // an Esc press not yet seen by an idle turn
    bool frameSizeFixed = false; // a capture, or a picture drawn apart: resizing leaves the view

    bool videoStarted = false;
    // Outside a capture, a picture that is not the whole window is drawn into this framebuffer
    // and shown in the window at each swap; 0 when the show draws into the window itself.
    unsigned int pictureFramebuffer = 0;
    FrameLayout pictureLayout;   // of that picture
    bool sizeRefused = false;
    // The window or its GL context could not be made: nothing was shown or written.
    bool windowFailed = false;
    // The frame-rate log asked for could not be written at the end.
    bool timingLogFailed = false;
};
