#pragma once
// The command line that hands an argument vector to a Windows program unchanged: Windows passes
// one string, which the program's C runtime splits again by its quoting rules.

#include <string>
#include <vector>

namespace os {

std::string windowsCommandLine(const std::vector<std::string>& arguments);

}  // namespace os
