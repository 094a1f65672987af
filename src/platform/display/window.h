#pragma once
// The show window of the display layer: the video subsystem, the one window with its GL
// context, fullscreen display modes, the cursor and the buffer swap.

namespace display {

struct GlContext;

// Starts the video subsystem (the window class of the system). False on failure.
bool startVideo();
void stopVideo();

// True when the display offers a mode of exactly this size: a fullscreen request succeeds
// only then, and is refused otherwise just as a failed display change is.
bool displayOffersMode(int width, int height);

// The size of the desktop's own mode; false when the system cannot say.
bool desktopSize(int& width, int& height);

enum class WindowKind {
    window,              // a plain frame
    fullscreenMode,      // borderless, the display switched to the mode of exactly its size
    fullscreenDesktop,   // covers the screen at the desktop's own resolution, no mode switch
};

// Creates the window at (0, 0) with this client size and the show's pixel format (32-bit
// colour without alpha, 24 depth bits, 8 stencil bits, double buffered). The window stays
// hidden until showWindow.
bool createWindow(const char* title, int width, int height, WindowKind kind);

// Between fullscreen at the desktop's resolution and a window of windowWidth x windowHeight,
// without a mode switch. Not for a window in a switched mode.
void setDesktopFullscreen(bool fullscreen, int windowWidth, int windowHeight);
bool isDesktopFullscreen();

// The window's drawable size in pixels.
void drawableSize(int& width, int& height);

// The kind of GL context the window asks for: OpenGL ES 3.0 in a browser; on the desktop a
// 3.3 core profile, unless the environment variable ZENTHAR_GL says "es" (OpenGL ES 3.0) or
// "compat" (a compatibility profile: a developer's switch, to compare the pictures with those
// the driver's own fixed function drew). "core" or nothing is the core profile; any other
// value is said on stderr and taken as "core". The window asks for that kind only: a driver
// that cannot make one gets no older context instead, and the show does not start.
enum class ContextKind { compatibility, core33, es3 };
ContextKind requestedContextKind();
const char* contextKindName(ContextKind kind);   // "OpenGL 3.3 core-profile", ...
// Sets SDL's context attributes (profile and version) for requestedContextKind(), for the next
// context made: the window's, or a test's.
void requestContextKind();

// The GL context of the window, of requestedContextKind(); activating makes it current on this thread.
bool createGlContext();
bool activateGlContext();

// Shows the window, brings it to the front and gives it the keyboard focus.
void showWindow();
void setCursorVisible(bool visible);

// Leaves the fullscreen mode, so that the desktop mode comes back.
void restoreDisplayMode();

// Teardown steps; false when the platform refused.
bool releaseGlContext();   // nothing current any more, then the context deleted
bool destroyWindow();

bool windowExists();
bool glContextExists();

// The window's context (null before createGlContext).
GlContext* windowContext();

// Presents the back buffer of the window.
void swapBuffers();

// Replaces the window title (no effect without a window).
void setWindowTitle(const char* title);

// The cursor position in screen pixels.
struct CursorPosition {
    int x = 0;
    int y = 0;
};
CursorPosition cursorPosition();

}  // namespace display
