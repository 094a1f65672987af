/*
 * Turns SDL's event queue into window messages, one event a call. A posted quit waits in two file
 * variables and goes out ahead of that queue. An event with no translation still returns true,
 * with kind other, so false means that nothing was pending and a caller can loop until then.
 */
#include "platform/display/events.h"

#include <SDL2/SDL.h>

#include "platform/display/sdl_window.h"

namespace display {
namespace {

// One quit can wait at a time: a second post before the next poll replaces the exit code.
bool quitPosted = false;
int postedExitCode = 0;

bool windowIsMinimised() {
    SDL_Window* const window = sdlWindow();
    return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0;
}

int namedKeyOf(SDL_Keycode code) {
    switch (code) {
        case SDLK_LEFT: return keyLeft;
        case SDLK_RIGHT: return keyRight;
        case SDLK_PAGEUP: return keyPageUp;
        case SDLK_PAGEDOWN: return keyPageDown;
        case SDLK_HOME: return keyHome;
        case SDLK_F1: return keyF1;
        default: return 0;
    }
}

// SDL key codes of the ASCII keys are their ASCII codes; of the rest, only the viewer's named
// keys are passed on.
bool translateKey(const SDL_KeyboardEvent& key, WindowMessage& message) {
    // SDL gives keys such as the arrows codes far above 255, so the named lookup has to come
    // before the range test. A refused key leaves the message at kind other.
    const SDL_Keycode code = key.keysym.sym;
    const int named = namedKeyOf(code);
    if (named == 0 && (code <= 0 || code > 255)) return false;
    message.kind = key.type == SDL_KEYDOWN ? MessageKind::keyDown : MessageKind::keyUp;
    // One of the two fields is zero: Esc gives keyCode 27 and namedKey 0, the left arrow keyCode 0
    // and namedKey keyLeft.
    message.keyCode = named == 0 ? code : 0;
    message.namedKey = named;
    message.repeated = key.repeat != 0;
    return true;
}

void translateWindowEvent(const SDL_WindowEvent& event, WindowMessage& message) {
    switch (event.event) {
        // SDL sends this for changes made by the user and by the program alike.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            message.kind = MessageKind::size;
            message.width = event.data1;
            message.height = event.data2;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            message.kind = MessageKind::activate;
            message.minimised = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Losing the focus does not make the window inactive: only minimising does.
            message.kind = MessageKind::activate;
            // Read from the window because these events don't tell it: focus can be lost by
            // minimising or by a click elsewhere.
            message.minimised = windowIsMinimised();
            break;
        case SDL_WINDOWEVENT_CLOSE:
            message.kind = MessageKind::close;
            break;
        default:
            break;
    }
}

}  // namespace

bool pollMessage(WindowMessage& message) {
    // The translators fill in only the fields of their kind, so the rest must not keep values from
    // the previous message.
    message = WindowMessage{};
    if (quitPosted) {
        quitPosted = false;
        message.kind = MessageKind::quit;
        message.exitCode = postedExitCode;
        return true;
    }
    SDL_Event event;
    if (SDL_PollEvent(&event) == 0) return false;
    switch (event.type) {
        case SDL_QUIT:
            // SDL turns SIGTERM and SIGINT into this: handled as the window being closed.
            message.kind = MessageKind::close;
            break;
        case SDL_WINDOWEVENT:
            translateWindowEvent(event.window, message);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            translateKey(event.key, message);
            break;
        default:
            break;
    }
    return true;
}

void postQuitMessage(int exitCode) {
    quitPosted = true;
    postedExitCode = exitCode;
}

}  // namespace display
