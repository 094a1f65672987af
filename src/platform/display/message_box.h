#pragma once
// Message boxes of the display layer. Every message is also written to stderr; with
// --dialogs=yes|no questions are answered without showing them.

namespace display {

enum class MessageButtons { ok, yesNo };
enum class MessageIcon { information, exclamation, stop };
enum class MessageAnswer { ok, yes, no };

// ask: show every box and wait for the answer. yes, no: show nothing; questions get that answer.
enum class DialogPolicy { ask, yes, no };

void setDialogPolicy(DialogPolicy policy);

MessageAnswer showMessageBox(const char* caption, const char* text, MessageButtons buttons,
                             MessageIcon icon);

}  // namespace display
