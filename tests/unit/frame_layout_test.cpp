// Where the 4:3 picture lies in frames of other sizes: its scale, size, place and the side of
// the textures that hold it.

#include <gtest/gtest.h>

#include "runtime/frame_layout.h"
#include "runtime/run_options.h"

namespace {

TEST(FrameLayout, PictureScalePlaceAndTextureSide) {
    struct Case {
        int width, height;
        double scale;
        int pictureWidth, pictureHeight, offsetX, offsetY, textureSize;
    };
    const Case cases[] = {
        {800, 600, 1.0, 800, 600, 0, 0, 1024},
        {1600, 1200, 2.0, 1600, 1200, 0, 0, 2048},
        {1920, 1080, 2.4, 1920, 1440, 0, -180, 2048},     // 16:9: the middle rows of the 4:3 picture
        {3840, 2160, 4.8, 3840, 2880, 0, -360, 4096},
        {1280, 720, 1.6, 1280, 960, 0, -120, 2048},
        {1000, 563, 1.25, 1000, 750, 0, -93, 1024},       // an odd cut: one row more at the top
        {1366, 768, 1.28, 1024, 768, 171, 0, 1024},       // a hair wider than 16:9: pillarboxed
        {2560, 1080, 1.8, 1440, 1080, 560, 0, 2048},      // wider than 16:9: pillarboxed
        {1000, 1000, 1.25, 1000, 750, 0, 125, 1024},      // taller than 4:3: letterboxed
        {400, 300, 0.5, 400, 300, 0, 0, 1024},            // the textures never shrink below 1024
        {16, 16, 0.02, 16, 12, 0, 2, 1024},
        {8192, 8192, 10.24, 8192, 6144, 0, 1024, 8192},
    };
    for (const Case& c : cases) {
        const FrameLayout layout = frameLayoutOf(c.width, c.height);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_DOUBLE_EQ(layout.scale, c.scale) << size;
        EXPECT_EQ(layout.pictureWidth, c.pictureWidth) << size;
        EXPECT_EQ(layout.pictureHeight, c.pictureHeight) << size;
        EXPECT_EQ(layout.offsetX, c.offsetX) << size;
        EXPECT_EQ(layout.offsetY, c.offsetY) << size;
        EXPECT_EQ(layout.textureSize, c.textureSize) << size;
    }
}

TEST(FrameLayout, WithoutSizeTheModesDecideAndNothingScales) {
    RunOptions options;
    const FrameLayout plain = frameLayoutFor(options);
    EXPECT_EQ(plain.frameWidth, 800);
    EXPECT_TRUE(plain.pictureIsFrame());
    EXPECT_EQ(plain.scale, 1.0);
    EXPECT_EQ(plain.textureSize, 1024);
    options.mode640 = true;
    EXPECT_EQ(frameLayoutFor(options).frameWidth, 640);
    EXPECT_EQ(frameLayoutFor(options).scale, 1.0);
    options.mode320 = true;
    EXPECT_EQ(frameLayoutFor(options).frameHeight, 240);
    options = RunOptions{};
    options.frameWidth = 1920;
    options.frameHeight = 1080;
    EXPECT_EQ(frameLayoutFor(options).pictureHeight, 1440);
}

TEST(FrameLayout, PictureInAWindowOfAnyShape) {
    struct Case {
        int frameWidth, frameHeight, windowWidth, windowHeight;
        display::WindowPlacement placement;
    };
    const Case cases[] = {
        // The window of the frame's size: the picture's own pixels, cut to the frame.
        {1920, 1080, 1920, 1080, {0, -180, 1920, 1440, 0, 0, 1920, 1080}},
        {1280, 1024, 1280, 1024, {0, 32, 1280, 960, 0, 0, 1280, 1024}},
        // A 16:9 frame in a 4:3 window: the whole frame at the window's width, centred.
        {1920, 1080, 800, 600, {0, 0, 800, 600, 0, 75, 800, 450}},
        // A 4:3 frame in a wide window: pillarboxed.
        {800, 600, 1920, 1080, {240, 0, 1440, 1080, 240, 0, 1440, 1080}},
        // A window not there yet (no size): as if it were the frame's.
        {800, 600, 0, 0, {0, 0, 800, 600, 0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        const display::WindowPlacement p =
            placePicture(frameLayoutOf(c.frameWidth, c.frameHeight), c.windowWidth, c.windowHeight);
        const display::WindowPlacement& e = c.placement;
        SCOPED_TRACE(std::to_string(c.frameWidth) + "x" + std::to_string(c.frameHeight) + " in " +
                     std::to_string(c.windowWidth) + "x" + std::to_string(c.windowHeight));
        EXPECT_EQ(p.x, e.x);
        EXPECT_EQ(p.y, e.y);
        EXPECT_EQ(p.width, e.width);
        EXPECT_EQ(p.height, e.height);
        EXPECT_EQ(p.clipX, e.clipX);
        EXPECT_EQ(p.clipY, e.clipY);
        EXPECT_EQ(p.clipWidth, e.clipWidth);
        EXPECT_EQ(p.clipHeight, e.clipHeight);
    }
}

}  // namespace
