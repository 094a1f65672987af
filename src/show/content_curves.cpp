// The line-like and particle-like content: orange rings, the tangle, green streaks, strands,
// rays, sparks, blue and red spirals and the vines.

#include "runtime/render_context.h"
#include "show/content_blocks.h"
#include "show/main_scene.h"

void drawOrangeRings(RenderContext&, MainScene&) {}

void drawTangle(RenderContext&, MainScene&) {}

void drawGreenStreaks(RenderContext&, MainScene&) {}

void drawStrands(RenderContext&, MainScene&) {}

void beginLightBlocks(RenderContext&, MainScene&) {}

void drawRays(RenderContext&, MainScene&) {}

void drawSparks(RenderContext&, MainScene&) {}

void drawBlueSpirals(RenderContext&, MainScene&) {}

void drawRedSpirals(RenderContext&, MainScene&) {}

void drawVines(RenderContext&, MainScene&) {}
