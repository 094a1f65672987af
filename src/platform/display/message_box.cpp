/*
 * Logs a message to stderr and then, depending on a policy shared by the whole program, either
 * shows an SDL message box and waits or answers at once. The policy starts as ask and stays in
 * force until setDialogPolicy changes it, so it has to be set before the first message it should
 * affect. A box with only an OK button yields ok under every policy.
 */
#include "platform/display/message_box.h"

#include <SDL2/SDL.h>

#include <cstdio>

#include "platform/display/sdl_window.h"

namespace display {
namespace {

DialogPolicy dialogPolicy = DialogPolicy::ask;

Uint32 flagsFor(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::information: return SDL_MESSAGEBOX_INFORMATION;
        case MessageIcon::exclamation: return SDL_MESSAGEBOX_WARNING;
        case MessageIcon::stop: return SDL_MESSAGEBOX_ERROR;
    }
    // Reached only by a value outside the enumeration; the switch has no default label.
    return SDL_MESSAGEBOX_INFORMATION;
}

MessageAnswer askPlatform(const char* caption, const char* text, MessageButtons buttons, MessageIcon icon) {
    const SDL_MessageBoxButtonData okButton[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"},
    };
    // The ids 1 and 2 are what SDL reports back as the pressed button. Return chooses Yes and
    // Escape chooses No.
    const SDL_MessageBoxButtonData yesNoButtons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "No"},
    };
    const bool question = buttons == MessageButtons::yesNo;
    // The button count must match the array chosen beside it: 2 with yesNoButtons, 1 with
    // okButton. The window is the parent of the box and may be null, in which case the box has no
    // parent.
    const SDL_MessageBoxData box = {
        flagsFor(icon), sdlWindow(), caption, text, question ? 2 : 1, question ? yesNoButtons : okButton, nullptr,
    };
    // No button has the id -1, so a question that could not be shown, or was closed without a
    // choice, is answered with no.
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) {
        std::fprintf(stderr, "(the message box could not be shown: %s)\n", SDL_GetError());
    }
    if (!question) return MessageAnswer::ok;
    return pressed == 1 ? MessageAnswer::yes : MessageAnswer::no;
}

}  // namespace

void setDialogPolicy(DialogPolicy policy) { dialogPolicy = policy; }

MessageAnswer showMessageBox(const char* caption, const char* text, MessageButtons buttons, MessageIcon icon) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    // Flushed before the box opens, so the text is already out while the program waits for an
    // answer.
    std::fflush(stderr);
    switch (dialogPolicy) {
        case DialogPolicy::ask: return askPlatform(caption, text, buttons, icon);
        case DialogPolicy::yes: return buttons == MessageButtons::yesNo ? MessageAnswer::yes : MessageAnswer::ok;
        case DialogPolicy::no: return buttons == MessageButtons::yesNo ? MessageAnswer::no : MessageAnswer::ok;
    }
    return MessageAnswer::ok;
}

}  // namespace display
