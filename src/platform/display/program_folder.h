#pragma once
// Where the program's executable lives: its data folders are beside it.

#include <string>

namespace display {

// The executable's folder, or an empty text when the system cannot say.
std::string programFolder();

}  // namespace display
