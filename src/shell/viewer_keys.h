#pragma once
// The viewer's keys in the real-time show: pause, seek, parts, a loop, fullscreen and the key
// list. Off with --no-keys and in captures, where only Esc and closing the window count.

namespace display {
struct WindowMessage;
}
struct ShowRun;

// A key pressed in the window; the command waits for the next idle turn.
void noteViewerKey(const ShowRun& run, const display::WindowMessage& message);

// At the start of an idle turn: carries out the keys pressed since the last one, and the loop
// of --loop or L. Seeks draw their frames here.
void runViewerKeys(ShowRun& run);

// After a frame: back to the loop's start once the show passes its end.
void keepViewerLoop(ShowRun& run);

bool viewerPaused();
// True while a seek draws the frames before the one it lands on: none of them is shown.
bool viewerSeeking();
// Esc while paused: the show goes on, so that its fade can run.
void resumeForEscape(ShowRun& run);

// Whether the key list is to be drawn over the picture now.
bool keyListShown();
// Draws it over the window's lower-left corner, with the window's framebuffer bound.
void drawKeyList();

// The key list's picture, loaded at start-up for a show with keys.
constexpr int keyListTexture = 89000;
constexpr const char* keyListPath = "textures/keys.jpg";

// The key list, as drawn and as --help and the documentation give it.
extern const char* const keyListText;
