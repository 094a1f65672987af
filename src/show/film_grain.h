#pragma once
// The film grain over the finished frame: the grain texture, tiled and turned at random.

struct RenderContext;

// Draws the grain additively with the alpha (clamped to [0, 1]) and the size offset added to
// its half-size of 3.5. Draws three values from the shared generator; the caller seeds it.
void drawFilmGrain(RenderContext& context, double alpha, double sizeOffset);
