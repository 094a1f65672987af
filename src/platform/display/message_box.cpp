#include "platform/display/message_box.h"

#include <cstdio>

namespace display {

// Placeholder until the SDL message boxes land: echo and answer "no".
MessageAnswer showMessageBox(const char* caption, const char* text, MessageButtons buttons, MessageIcon) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return buttons == MessageButtons::yesNo ? MessageAnswer::no : MessageAnswer::ok;
}

}  // namespace display
