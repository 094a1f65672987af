#include "runtime/title_overlay.h"

#include "platform/display/window.h"

// Placeholder until the formatter lands.
void updateTitleOverlay(double) {}
