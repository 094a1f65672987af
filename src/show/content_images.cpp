// The image-based content: faces, the sun with its plate, discs, light lines and sparks, the
// late light lines with the closing flare, the title cards and the opening images.

#include "runtime/render_context.h"
#include "show/content_blocks.h"
#include "show/main_scene.h"

void drawFaces(RenderContext&, MainScene&) {}

void drawSun(RenderContext&, MainScene&) {}

void drawLateLights(RenderContext&, MainScene&) {}

void drawTitleCards(RenderContext&, MainScene&) {}

void drawOpeningImages(RenderContext&, MainScene&) {}
