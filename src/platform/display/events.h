#pragma once
// The event pump of the display layer, turned into the window messages the shell handles.

namespace display {

enum class MessageKind {
    quit,       // the loop ends; exitCode as posted
    size,       // new client size
    activate,   // minimised or restored
    close,      // the window was closed (or the process asked to end)
    keyDown,
    keyUp,
    other,      // anything else: nothing to do
};

struct WindowMessage {
    MessageKind kind = MessageKind::other;
    int width = 0;            // size
    int height = 0;
    bool minimised = false;   // activate
    int keyCode = 0;          // keyDown, keyUp: 0..255 (ASCII codes; Esc is 27)
    int exitCode = 0;         // quit
};

constexpr int keyEscape = 27;

// Takes the next pending message, if any.
bool pollMessage(WindowMessage& message);

// Queues a quit message; the pump hands it out before any other event.
void postQuitMessage(int exitCode);

}  // namespace display
