#pragma once
// The shell: the one window with its GL context, the message loop and the teardown.

namespace display {
struct WindowMessage;
}
struct RenderContext;
struct RunOptions;
struct ShowRun;
struct WindowState;

extern const char* const showTitle;

struct WindowSize {
    int width = 800;
    int height = 600;
};
// mode320 gives 320 x 240, else mode640 gives 640 x 480, else 800 x 600.
WindowSize windowSizeFor(const RunOptions& options);

// The entry point's work: opens the window, starts the show, runs the loop and tears down
// (music, window, capture). Returns the exit status. In a page the loop is handed to the
// browser once the show has started, and showRunsInPage is returned; the page hears of the
// end through Module.showEnded(status).
int runShowProgram(ShowRun& run);
constexpr int showRunsInPage = -1;

#ifdef __EMSCRIPTEN__
// The page's run: made by its main, started by its Play button.
void keepRunForPage(ShowRun& run);
#endif

// Window, context and initial GL state. On failure a message has been shown, what was opened
// is torn down and false is returned. Writes the fullscreen run option.
bool openShowWindow(ShowRun& run, const char* title, int width, int height, int bits, bool fullscreenRequest);

// Timing log, display mode, context, window, video subsystem; a failing step is reported and
// the teardown goes on.
void closeShowWindow(ShowRun& run);

// Viewport and the 45-degree window projection (a height of 0 counts as 1).
void resizeView(int width, int height);

bool initGlState(RenderContext& context);

// The window procedure's cases, on the run's window.
void handleWindowMessage(WindowState& window, const display::WindowMessage& message);

// True when Esc is held, or was pressed since the last idle turn asked: a short press whose
// release arrives before the next idle turn still counts. Clears the pending press.
bool takeEscapeRequest(WindowState& window);

// Until the quit message or a frame that ends the show; returns the exit status.
int runMessageLoop(ShowRun& run);
