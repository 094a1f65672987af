/*
 * Defines the clock state shared across modules, starting at zero with no fade.
 */
#include "runtime/show_clock.h"

#include "toolkit/frame_inputs.h"

double showTime = 0.0;
double frameDelta = 0.0;
int framesDrawn = 0;
int fpsFrames = 0;
double fpsSeconds = 0.0;
bool finishing = false;
double finishStart = 0.0;
FrameInputs frameInputs;
