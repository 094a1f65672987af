#pragma once
// The show window of the display layer.

namespace display {

// Replaces the window title (no effect without a window).
void setWindowTitle(const char* title);

}  // namespace display
