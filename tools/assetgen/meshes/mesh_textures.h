#pragma once
// The pictures the mesh materials name: colour maps, height maps for the bump (normal) maps,
// and the alpha picture of the blended star.

#include "common/image.h"

Image panelColour();
Image panelHeight();
Image skinColour();
Image skinHeight();
Image cellColour();
Image cellHeight();
Image starColour();
Image starAlpha();
Image starHeight();
