#pragma once
// Where the show's 4:3 picture lies in the frame a run shows or writes (--size=WxH). The
// picture is the 800 x 600 show at a scale; every pixel size of the show scales with it.
// A frame wider than 4:3, up to 16:9, keeps the picture's full width and only its middle
// rows: everything above and below them is letterbox black in every frame of the show.
// Wider frames than that are pillarboxed, taller ones letterboxed, with black around the
// whole picture.

#include <string>

#include "platform/display/gl_context.h"

struct RunOptions;

// Each side of --size lies within these bounds (and within the driver's limits).
constexpr int minFrameSide = 16;
constexpr int maxFrameSide = 8192;

struct FrameLayout {
    int frameWidth = 800;      // the frame shown or written
    int frameHeight = 600;
    int pictureWidth = 800;    // the frame the show draws
    int pictureHeight = 600;
    int offsetX = 0;           // of the picture's lower-left corner in the frame (negative: cut)
    int offsetY = 0;
    double scale = 1.0;        // picture pixels per pixel of the 800 x 600 show
    int textureSize = 1024;    // side of the offscreen target and the scene image texture

    bool pictureIsFrame() const { return pictureWidth == frameWidth && pictureHeight == frameHeight; }
};

// The layout of a frame of width x height.
FrameLayout frameLayoutOf(int width, int height);

// The run's layout: --size, else the window size of the modes (320 x 240, 640 x 480, 800 x 600).
FrameLayout frameLayoutFor(const RunOptions& options);

// Where the picture goes in a window of windowWidth x windowHeight: at its own size where the
// window is the frame's size (the frame's pixels exactly), otherwise the whole frame scaled to
// the largest size that fits, centred; the window outside the frame stays black.
display::WindowPlacement placePicture(const FrameLayout& layout, int windowWidth, int windowHeight);

// "WxH" with both sides whole numbers within the bounds; false with the reason otherwise.
bool parseFrameSize(const std::string& text, int& width, int& height, std::string& problem);
