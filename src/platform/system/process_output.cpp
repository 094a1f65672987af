/*
 * Cuts the closing lines out of a child's output for use in error messages.
 */
#include "platform/system/process.h"

#include <sstream>

namespace os {

std::string lastLinesOf(const std::string& text, size_t count) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    std::string last;
    // Seven lines with a count of 6 start at index 1. The size test keeps the unsigned subtraction
    // from wrapping when there are fewer lines.
    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
        last += (last.empty() ? "" : "\n") + lines[i];
    }
    return last;
}

}  // namespace os
