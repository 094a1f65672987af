#include "platform/display/window.h"

namespace display {

// Placeholder until the SDL window lands.
void setWindowTitle(const char*) {}

}  // namespace display
