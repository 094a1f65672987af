#pragma once
// The window-title status line: cursor, show time, frame rate and the scene's value.

// Rewrites the window title from frameInputs, the show clock and the value shown after "Aux:".
void updateTitleOverlay(double auxValue);
