/*
 * Owns the one show window and its GL context, held in file-level state that the other functions
 * read or change. The calls build on each other: startVideo, createWindow, createGlContext, then
 * showWindow, because the window is created hidden and a context can only be made for an existing
 * window. Teardown runs the other way, with restoreDisplayMode and releaseGlContext before
 * destroyWindow. Two flags remember how the window fills the screen, and the fullscreen functions
 * use them to decide whether there is anything to change.
 */
#include "platform/display/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/display/gl_context.h"
#include "platform/display/render_target.h"
#include "platform/system/raster_threads.h"
#include "platform/display/sdl_window.h"

namespace display {
namespace {

SDL_Window* theWindow = nullptr;
// Lives as long as the program; only its window and context handles come and go. A null context
// handle means that no context exists, which is what glContextExists and windowContext test.
GlContext theWindowContext;
// True only for a window made with WindowKind::fullscreenMode. While it is set,
// setDesktopFullscreen does nothing. It is never true together with desktopFullscreen.
bool fullscreenWindow = false;
bool desktopFullscreen = false;
int fullscreenWidth = 0;
int fullscreenHeight = 0;

void reportSdlError(const char* what) { std::fprintf(stderr, "%s: %s\n", what, SDL_GetError()); }

// The pixel format of the show: 32-bit colour without alpha, 24 depth bits, 8 stencil bits,
// double buffered, no accumulation buffer, in the context kind asked for.
void requestPixelFormat() {
    // SDL reads these attributes when the window and its context are created, so they have to be
    // set before SDL_CreateWindow; setting them later leaves an existing window as it is.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
    requestContextKind();
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
}

}  // namespace

void requestContextKind() {
    // SDL keeps attributes until they are set again, so every case sets all three: profile, major
    // and minor version. A case that left one out would inherit it from an earlier request.
    switch (requestedContextKind()) {
        case ContextKind::es3:
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
            break;
        case ContextKind::core33:
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
            break;
        case ContextKind::compatibility:
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
            break;
    }
}

const char* contextKindName(ContextKind kind) {
    switch (kind) {
        case ContextKind::core33: return "OpenGL 3.3 core-profile";
        case ContextKind::es3: return "OpenGL ES 3.0";
        case ContextKind::compatibility: return "OpenGL compatibility-profile";
    }
    // Reached only by a value outside the enumerators, so that a caller always has a string to
    // print.
    return "GL";
}

SDL_Window* sdlWindow() { return theWindow; }

ContextKind requestedContextKind() {
#ifdef __EMSCRIPTEN__
    // The browser's WebGL 2 is OpenGL ES 3.0.
    return ContextKind::es3;
#else
    const char* const asked = std::getenv("ZENTHAR_GL");
    if (asked == nullptr || asked[0] == '\0' || std::strcmp(asked, "core") == 0) return ContextKind::core33;
    if (std::strcmp(asked, "es") == 0) return ContextKind::es3;
    if (std::strcmp(asked, "compat") == 0) return ContextKind::compatibility;
    // This function runs more than once, for the attributes and again for the message of a failed
    // context, so the static flag keeps the complaint to a single line.
    static bool said = false;
    if (!said) {
        std::fprintf(stderr, "zenthar: ZENTHAR_GL=%s is none of core, es and compat; asking for a 3.3 core profile\n",
                     asked);
        said = true;
    }
    return ContextKind::core33;
#endif
}

bool startVideo() {
    followAffinityForRasterThreads();
    // The show must not be interrupted by the screen saver or monitor power-off.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
        reportSdlError("SDL video");
        return false;
    }
    SDL_DisableScreenSaver();
    return true;
}

// SDL counts the starts of each subsystem, so the flags here have to stay the same as those in
// startVideo for the counts to balance.
void stopVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS); }

bool displayOffersMode(int width, int height) {
    // On an error SDL returns a negative count; the loop then does not run and the answer is
    // false.
    const int modes = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < modes; ++i) {
        SDL_DisplayMode mode;
        // Only the size is compared. Modes of the same size with different refresh rates or pixel
        // formats count alike, and the first one ends the search.
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w == width && mode.h == height) return true;
    }
    return false;
}

bool desktopSize(int& width, int& height) {
    SDL_DisplayMode mode;
    // A mode without a positive size is treated like a failed call. In both cases width and height
    // keep the values the caller gave them.
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) {
        reportSdlError("desktop mode");
        return false;
    }
    width = mode.w;
    height = mode.h;
    return true;
}

bool createWindow(const char* title, int width, int height, WindowKind kind) {
    requestPixelFormat();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (kind == WindowKind::fullscreenMode) flags |= SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS;
    if (kind == WindowKind::fullscreenDesktop) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    theWindow = SDL_CreateWindow(title, 0, 0, width, height, flags);
    if (theWindow == nullptr) {
        reportSdlError("SDL window");
        return false;
    }
    // The flags change only once the window exists, so a failed creation leaves them as they were.
    // For WindowKind::window both become false.
    desktopFullscreen = kind == WindowKind::fullscreenDesktop;
    const bool fullscreen = kind == WindowKind::fullscreenMode;
    fullscreenWindow = fullscreen;
    fullscreenWidth = width;
    fullscreenHeight = height;
    if (fullscreen) {
        // The display mode of exactly the window size, taken when the window is shown.
        SDL_DisplayMode wanted{SDL_PIXELFORMAT_UNKNOWN, width, height, 0, nullptr};
        SDL_DisplayMode closest;
        // The unknown format and the zero refresh rate in the wanted mode leave those two choices
        // to SDL. It returns null when every mode is too small, and then no mode is set on the
        // window.
        if (SDL_GetClosestDisplayMode(0, &wanted, &closest) != nullptr) SDL_SetWindowDisplayMode(theWindow, &closest);
    }
    theWindowContext.window = theWindow;
    return true;
}

bool createGlContext() {
    theWindowContext.context = SDL_GL_CreateContext(theWindow);
    if (theWindowContext.context == nullptr) {
        // Nothing older is asked for instead: the show draws only through what these contexts have.
        std::fprintf(stderr, "zenthar: the GL driver offers no %s context (%s)\n",
                     contextKindName(requestedContextKind()), SDL_GetError());
        return false;
    }
    // SDL_GL_CreateContext has already made the new context current, so it only needs to be noted.
    // The note comes before startWindowTarget, which makes the window target current with the
    // state of a new context.
    noteCurrentContext(&theWindowContext);
    startWindowTarget();
    return true;
}

bool activateGlContext() { return makeCurrent(&theWindowContext); }

void showWindow() {
    // The window has to be visible first: a hidden window can neither come to the front nor take
    // the keyboard.
    SDL_ShowWindow(theWindow);
    SDL_RaiseWindow(theWindow);
    SDL_SetWindowInputFocus(theWindow);
}

void setCursorVisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void restoreDisplayMode() {
    // Serves both kinds of fullscreen. The flags are cleared even without a window, so a second
    // call does nothing, and setDesktopFullscreen works again on a window that had switched the
    // mode.
    if (theWindow != nullptr && (fullscreenWindow || desktopFullscreen)) SDL_SetWindowFullscreen(theWindow, 0);
    fullscreenWindow = false;
    desktopFullscreen = false;
}

void setDesktopFullscreen(bool fullscreen, int windowWidth, int windowHeight) {
    // Asking for the state the window is already in returns here, so repeated calls do not resize
    // it.
    if (theWindow == nullptr || fullscreenWindow || fullscreen == desktopFullscreen) return;
    if (fullscreen) {
        // Without a window manager to honour the fullscreen state the window is also laid over
        // the whole screen by hand.
        int width = 0, height = 0;
        SDL_SetWindowBordered(theWindow, SDL_FALSE);
        // If the desktop size is unknown, the laying over by hand is skipped and the fullscreen
        // request below still goes out.
        if (desktopSize(width, height)) {
            SDL_SetWindowPosition(theWindow, 0, 0);
            SDL_SetWindowSize(theWindow, width, height);
        }
        SDL_SetWindowFullscreen(theWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        // Fullscreen is left first, so that the border and the size are then applied to an
        // ordinary window.
        SDL_SetWindowFullscreen(theWindow, 0);
        SDL_SetWindowBordered(theWindow, SDL_TRUE);
        SDL_SetWindowSize(theWindow, windowWidth, windowHeight);
    }
    desktopFullscreen = fullscreen;
}

bool isDesktopFullscreen() { return desktopFullscreen; }

void drawableSize(int& width, int& height) {
    // Without a window both sizes stay 0, so a caller that divides by them has to check first.
    width = height = 0;
    if (theWindow != nullptr) SDL_GL_GetDrawableSize(theWindow, &width, &height);
}

bool releaseGlContext() {
    // The context is detached from the thread before it is deleted. A refusal is only remembered
    // for the return value; the deletion and the clearing of the handle go ahead regardless.
    const bool released = SDL_GL_MakeCurrent(theWindow, nullptr) == 0;
    noteCurrentContext(nullptr);
    SDL_GL_DeleteContext(theWindowContext.context);
    theWindowContext.context = nullptr;
    return released;
}

bool destroyWindow() {
    SDL_DestroyWindow(theWindow);
    // The handles are cleared so that windowExists turns false and the functions that check for a
    // window do nothing from here on.
    theWindow = nullptr;
    theWindowContext.window = nullptr;
    return true;
}

bool windowExists() { return theWindow != nullptr; }
bool glContextExists() { return theWindowContext.context != nullptr; }

// The address is the same for every context made here, so it cannot tell a new context from an
// earlier one.
GlContext* windowContext() { return theWindowContext.context != nullptr ? &theWindowContext : nullptr; }

void swapBuffers() {
    if (theWindow != nullptr) SDL_GL_SwapWindow(theWindow);
}

void setWindowTitle(const char* title) {
    if (theWindow != nullptr) SDL_SetWindowTitle(theWindow, title);
}

CursorPosition cursorPosition() {
    CursorPosition position;
    // The position is relative to the desktop, not to the window, and is asked for directly,
    // without waiting for mouse events.
    SDL_GetGlobalMouseState(&position.x, &position.y);
    return position;
}

}  // namespace display
