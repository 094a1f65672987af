/*
 * Works out where the 4:3 picture sits in a frame, and then where that frame sits in a window. A
 * frame's shape decides the scale, and picture size, offsets and texture side follow from it;
 * placePicture later rescales such a finished layout to the window's size. Sizes given as text are
 * checked here too.
 */
#include "runtime/frame_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "runtime/run_options.h"

namespace {

int scaledSide(int side, double scale) { return int(std::lround(side * scale)); }

}  // namespace

FrameLayout frameLayoutOf(int width, int height) {
    FrameLayout layout;
    layout.frameWidth = width;
    layout.frameHeight = height;
    // Width / height against 4 / 3, cross-multiplied so that the comparison is exact: 800 x 600
    // gives 2400 on both sides and lands in the equal case.
    const long long wide = 3LL * width, tall = 4LL * height;
    // Up to 16:9 the picture is cut, not shrunk: its full width, the middle rows kept.
    const bool cutRows = wide > tall && 9LL * width <= 16LL * height;
    if (wide > tall && !cutRows) {   // pillarbox: the full height
        layout.scale = height / 600.0;
        layout.pictureWidth = scaledSide(800, layout.scale);
        layout.pictureHeight = height;
    } else if (wide == tall) {
        layout.scale = height / 600.0;
        layout.pictureWidth = width;
        layout.pictureHeight = height;
    } else {   // the full width: rows cut, or letterboxed when the frame is taller than 4:3
        // 1920 x 1080 sits exactly on the 16:9 limit: scale 2.4 and a picture of 1920 x 1440, so
        // offsetY below becomes -180 and textureSize 2048.
        layout.scale = width / 800.0;
        layout.pictureWidth = width;
        layout.pictureHeight = scaledSide(600, layout.scale);
    }
    layout.offsetX = (width - layout.pictureWidth) / 2;
    layout.offsetY = (height - layout.pictureHeight) / 2;
    while (layout.textureSize < std::max(layout.pictureWidth, layout.pictureHeight)) layout.textureSize *= 2;
    return layout;
}

FrameLayout frameLayoutFor(const RunOptions& options) {
    if (options.frameWidth > 0) return frameLayoutOf(options.frameWidth, options.frameHeight);
    // The defaults are the 800 x 600 mode; scale stays 1.0 in the smaller modes too.
    FrameLayout layout;
    if (options.mode320) layout.frameWidth = 320, layout.frameHeight = 240;
    else if (options.mode640) layout.frameWidth = 640, layout.frameHeight = 480;
    layout.pictureWidth = layout.frameWidth;
    layout.pictureHeight = layout.frameHeight;
    return layout;
}

display::WindowPlacement placePicture(const FrameLayout& layout, int windowWidth, int windowHeight) {
    display::WindowPlacement placement;
    if (windowWidth <= 0 || windowHeight <= 0 || (windowWidth == layout.frameWidth && windowHeight == layout.frameHeight)) {
        placement = {layout.offsetX, layout.offsetY, layout.pictureWidth, layout.pictureHeight,
                     0, 0, layout.frameWidth, layout.frameHeight};
        return placement;
    }
    // The smaller ratio lets the whole frame fit; the other direction gets the black bars.
    const double scale = std::min(double(windowWidth) / layout.frameWidth, double(windowHeight) / layout.frameHeight);
    const int frameWidth = std::max(1, scaledSide(layout.frameWidth, scale));
    const int frameHeight = std::max(1, scaledSide(layout.frameHeight, scale));
    const int frameX = (windowWidth - frameWidth) / 2, frameY = (windowHeight - frameHeight) / 2;
    // A negative offset stays negative when scaled, so a cut picture reaches beyond the clip
    // rectangle, which is the scaled frame.
    placement.x = frameX + scaledSide(layout.offsetX, scale);
    placement.y = frameY + scaledSide(layout.offsetY, scale);
    placement.width = std::max(1, scaledSide(layout.pictureWidth, scale));
    placement.height = std::max(1, scaledSide(layout.pictureHeight, scale));
    placement.clipX = frameX;
    placement.clipY = frameY;
    placement.clipWidth = frameWidth;
    placement.clipHeight = frameHeight;
    return placement;
}

bool parseFrameSize(const std::string& text, int& width, int& height, std::string& problem) {
    const size_t cross = text.find('x');
    const auto side = [&](const std::string& part, int& value) {
        // Six digits at most keep atoi within int; a sign, a space or a second x fails the digit
        // test.
        if (part.empty() || part.size() > 6 || part.find_first_not_of("0123456789") != std::string::npos) return false;
        value = std::atoi(part.c_str());
        return true;
    };
    // width may already be overwritten when the height is refused, so neither value means anything
    // after false.
    if (cross == std::string::npos || !side(text.substr(0, cross), width) || !side(text.substr(cross + 1), height)) {
        problem = "--size expects WIDTHxHEIGHT in pixels, for example 1920x1080; got '" + text + "'";
        return false;
    }
    if (width < minFrameSide || height < minFrameSide || width > maxFrameSide || height > maxFrameSide) {
        problem = "--size " + text + ": each side must lie between " + std::to_string(minFrameSide) + " and " +
                  std::to_string(maxFrameSide) + " pixels";
        return false;
    }
    return true;
}
