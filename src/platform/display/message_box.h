#pragma once
// Message boxes of the display layer. Every message is also written to stderr; with
// --dialogs=yes|no questions are answered without showing them.

namespace display {

enum class MessageButtons { ok, yesNo };
enum class MessageIcon { information, exclamation, stop };
enum class MessageAnswer { ok, yes, no };

MessageAnswer showMessageBox(const char* caption, const char* text, MessageButtons buttons,
                             MessageIcon icon);

}  // namespace display
