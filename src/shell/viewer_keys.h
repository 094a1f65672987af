#pragma once
// The viewer's keys in the real-time show: pause, seek, parts, a loop, fullscreen and the key
// list. Off with --no-keys and in captures, where only Esc and closing the window count.

namespace display {
struct WindowMessage;
}
struct RenderContext;
struct ShowRun;
struct ViewerState;

// A key pressed in the window; the command waits for the next idle turn (in run.viewer).
void noteViewerKey(ShowRun& run, const display::WindowMessage& message);

// At the start of an idle turn: carries out the keys pressed since the last one, and the loop
// of --loop or L. Seeks draw their frames here.
void runViewerKeys(ShowRun& run);

// After a frame: back to the loop's start once the show passes its end.
void keepViewerLoop(ShowRun& run);

// Esc while paused: the show goes on, so that its fade can run.
void resumeForEscape(ShowRun& run);

// Whether the key list is to be drawn over the picture now.
bool keyListShown(const ViewerState& viewer);
// Draws it over the window's lower-left corner, with the window's framebuffer bound.
void drawKeyList(RenderContext& context);

// The key list's picture, loaded at start-up for a show with keys.
constexpr int keyListTexture = 89000;
constexpr const char* keyListPath = "textures/keys.jpg";

// The key list, as drawn and as --help and the documentation give it.
extern const char* const keyListText;
