// The mesh scenes of the content: the twirl mesh's three appearances and its spikes, the
// sphere shells and the star mesh flight.

#include "runtime/render_context.h"
#include "show/content_blocks.h"
#include "show/main_scene.h"

void drawTwirlFirst(RenderContext&, MainScene&) {}

void drawTwirlSpikes(RenderContext&, MainScene&) {}

void drawSphereShells(RenderContext&, MainScene&) {}

void drawTwirlSecond(RenderContext&, MainScene&) {}

void drawStarFlight(RenderContext&, MainScene&) {}

void drawTwirlThird(RenderContext&, MainScene&) {}
