#pragma once
// The window-title status line: cursor, show time, frame rate and the scene's value.

struct FrameInputs;
struct ShowClock;

constexpr int titleLength = 100;       // the title buffer, terminator included
constexpr int titleNumberLength = 16;  // enough for any formatted number and its terminator

// Rewrites the window title from the inputs, the show clock and the value shown after "Aux:".
void updateTitleOverlay(const ShowClock& clock, const FrameInputs& inputs, double auxValue);

// Lays out the status line from the inputs, the show clock and auxValue: "X:" at column 0
// and the value at 3, "Y:" at 20 / 23, "Time:" at 40 / 45, "Fps:" at 60 / 64, "Aux:" at
// 80 / 84, spaces between, the text ending at the first zero after column 85. The frame rate
// is fpsFrames / max(fpsSeconds, 0.01).
void composeTitle(char (&title)[titleLength], const ShowClock& clock, const FrameInputs& inputs, double auxValue);

// Six significant digits; plain notation when the rounded magnitude lies in [0.1, 1e6) or is
// 0, otherwise scientific with a signed three-digit exponent; trailing fraction zeros dropped
// but the point kept ("2.", "0.1", "5.e-002"). Writes a terminated string, returns its length.
int formatTitleNumber(double value, char (&text)[titleNumberLength]);
