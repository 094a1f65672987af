#pragma once
// The performance counter of the display layer.

#include <cstdint>

namespace display {

std::uint64_t performanceCounter();
std::uint64_t performanceFrequency();   // counts per second

}  // namespace display
