#pragma once
// The texture designs. Each paints one picture for one way the show uses it; the table in
// textures_main.cpp pairs them with their file names and JPEG codings.

#include "common/image.h"

Image designBlob();        // soft round glow: star sprites, dust glows, streaks
Image designRoundFlare();  // round flare of the closing sequence
Image designTwirlStreak(); // rows of flare streaks, read a thin band at a time
Image designGradient();    // ribbon texture: bright core across, gradient along
Image designEnvironment(); // environment map: sky, horizon and soft lights
Image designSunPlate();    // round sun glow; its centre tints the plate of the sun sequence

Image designFace();        // the portrait that darkens what lies behind it
Image designFaceGlow();    // the halo added over the middle of the face

Image designGroupCard();   // title card: the group
Image designMusicCard();   // title card: the music credit
Image designTitleCard();   // title card: the title
Image designLetters();     // strip of glyphs the light lines run along

Image designStarChart();   // first opening image
Image designOrbits();      // second opening image, drawn as trailing copies

Image designKeyList();    // the viewer's key list, white on black
Image designFilmGrain();   // tileable grain, dust and scratches
