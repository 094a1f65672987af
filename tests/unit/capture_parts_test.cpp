// The pieces of capture that can be checked without a display: benchmark figures, the progress
// line, ffmpeg's argument vector, the WAV file of the music span, contact-sheet tiles and the
// worker-thread frame writer.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "capture/benchmark_report.h"
#include "capture/capture_progress.h"
#include "capture/contact_sheet.h"
#include "capture/frame_writer.h"
#include "capture/video_encoder.h"

namespace fs = std::filesystem;

namespace {

fs::path scratch(const std::string& name) {
    return fs::temp_directory_path() / ("zenthar-capture-parts-" + std::to_string(getpid()) + "-" + name);
}

TEST(BenchmarkFigures, WindowsOfShowTimeMedianWorstAndSlowestSpans) {
    // 30 s of show at 10 frames per show second; seconds 12 and 25 are slow, 20-30 s slower overall.
    std::vector<FrameTiming> frames;
    for (int k = 0; k < 300; ++k) {
        const double time = (k + 0.5) / 10.0;
        double seconds = time < 20.0 ? 0.02 : 0.04;   // 50 or 25 frames/s
        if (int(time) == 12) seconds = 0.1;           // 10 frames/s
        if (int(time) == 25) seconds = 0.2;           // 5 frames/s
        frames.push_back(FrameTiming{time, seconds});
    }
    const BenchmarkFigures figures = summariseFrames(frames, 2);
    EXPECT_EQ(figures.frames, 300);
    EXPECT_NEAR(figures.seconds, 19 * 0.2 + 0.1 * 10 + 9 * 0.4 + 2.0, 1e-9);
    EXPECT_NEAR(figures.framesPerSecond, 300 / figures.seconds, 1e-9);
    EXPECT_NEAR(figures.worstSecond.framesPerSecond, 5.0, 1e-9);
    EXPECT_DOUBLE_EQ(figures.worstSecond.from, 25.0);
    // 30 windows: 1 at 5, 1 at 10, 9 at 25, 19 at 50; the middle two are both 50.
    EXPECT_NEAR(figures.medianSecond, 50.0, 1e-9);
    const std::vector<FrameTiming> twoWindows = {{0.5, 0.02}, {1.5, 0.1}};
    EXPECT_NEAR(summariseFrames(twoWindows).medianSecond, 30.0, 1e-9);   // between 10 and 50
    ASSERT_EQ(figures.slowestSpans.size(), 2u);
    EXPECT_DOUBLE_EQ(figures.slowestSpans[0].from, 20.0);
    EXPECT_NEAR(figures.slowestSpans[0].framesPerSecond, 100 / 5.6, 1e-9);
    EXPECT_DOUBLE_EQ(figures.slowestSpans[1].from, 10.0);

    const std::string text = benchmarkText(figures, "llvmpipe", 16);
    EXPECT_NE(text.find("llvmpipe, 16 threads"), std::string::npos) << text;
    EXPECT_NE(text.find("worst 5.00 frames/s (25-26 s)"), std::string::npos) << text;
    EXPECT_NE(text.find("20-30 s 17.86 frames/s"), std::string::npos) << text;
}

TEST(BenchmarkFigures, NoFramesGiveZerosNotADivisionByZero) {
    const BenchmarkFigures figures = summariseFrames({});
    EXPECT_EQ(figures.frames, 0);
    EXPECT_EQ(figures.framesPerSecond, 0.0);
    EXPECT_TRUE(figures.slowestSpans.empty());
    EXPECT_FALSE(benchmarkText(figures, "x", 1).empty());
}

TEST(ProgressLine, BarCountsRateAndTimeLeft) {
    ProgressFigures figures;
    figures.done = 300;
    figures.total = 1200;
    figures.showTime = 5.0;
    figures.elapsed = 10.0;
    EXPECT_EQ(progressLine(figures, 8), "[##------] 300/1200 frames  show 5.0 s  30.0 frames/s  0:30 left");
    figures.done = 1200;
    figures.elapsed = 4000.0;
    EXPECT_EQ(progressLine(figures, 4), "[####] 1200/1200 frames  show 5.0 s  0.3 frames/s  0:00 left");
    figures.done = 0;
    figures.elapsed = 0.0;
    EXPECT_EQ(progressLine(figures, 2), "[--] 0/1200 frames  show 5.0 s  0.0 frames/s");
}

TEST(FfmpegArguments, EveryPathStaysOneArgumentAndTheMusicComesInASecondRun) {
    const std::string odd = "/tmp/my video; rm -rf $HOME `x`.mp4";
    const auto has = [](const std::vector<std::string>& arguments, const std::string& value) {
        return std::find(arguments.begin(), arguments.end(), value) != arguments.end();
    };
    const std::vector<std::string> pictures = pictureArguments("/usr/bin/ffmpeg", 800, 600, 60, odd, false);
    EXPECT_EQ(pictures.front(), "/usr/bin/ffmpeg");
    EXPECT_EQ(pictures.back(), odd);
    EXPECT_TRUE(has(pictures, "800x600"));
    EXPECT_TRUE(has(pictures, "libx264"));
    EXPECT_TRUE(has(pictures, "pipe:0"));
    EXPECT_FALSE(has(pictures, "aac"));
    EXPECT_FALSE(has(pictures, "+faststart"));   // only the finished video is rearranged
    EXPECT_TRUE(has(pictureArguments("ffmpeg", 640, 480, 25, "out.mp4", true), "+faststart"));
    EXPECT_TRUE(has(pictureArguments("ffmpeg", 640, 480, 25, "out.mp4", true), "25"));

    const std::vector<std::string> mux = muxArguments("ffmpeg", "/tmp/a b.mp4", odd);
    EXPECT_EQ(mux.back(), odd);
    EXPECT_TRUE(has(mux, "/tmp/a b.mp4"));
    EXPECT_TRUE(has(mux, "pipe:0"));
    EXPECT_TRUE(has(mux, "copy"));   // the pictures are not encoded twice
    EXPECT_TRUE(has(mux, "aac"));
    EXPECT_TRUE(has(mux, "1:a"));
}

TEST(ContactSheetTiles, ShrunkUprightPlacedInRowsAndLabelled) {
    // A 10 x 10 frame, bottom row first: the lower half red, the upper half blue.
    const int size = 10;
    std::vector<unsigned char> frame(size * size * 3, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) frame[(y * size + x) * 3 + (y < 5 ? 0 : 2)] = 200;
    }
    ContactSheet sheet;
    sheet.start(7, size, size);
    ASSERT_EQ(sheet.tileWidth(), 2);
    EXPECT_EQ(sheet.width(), ContactSheet::columns * (2 + ContactSheet::margin) + ContactSheet::margin);
    EXPECT_EQ(sheet.height(), 2 * (2 + ContactSheet::labelHeight + ContactSheet::margin) + ContactSheet::margin);
    sheet.addTile(6, frame.data(), 12.5, 9.75);   // first tile of the second row
    EXPECT_EQ(sheet.tileX(6), ContactSheet::margin);
    EXPECT_EQ(sheet.tileY(6), ContactSheet::margin + 2 + ContactSheet::labelHeight + ContactSheet::margin);
    const auto pixel = [&](int x, int y, int channel) { return sheet.pixels()[(size_t(y) * sheet.width() + x) * 3 + channel]; };
    const int x = sheet.tileX(6), y = sheet.tileY(6);
    EXPECT_EQ(pixel(x, y, 2), 200);       // the top of the tile is the top of the frame: blue
    EXPECT_EQ(pixel(x, y, 0), 0);
    EXPECT_EQ(pixel(x, y + 1, 0), 200);   // its bottom red
    int ink = 0;
    for (int ly = y + 2; ly < y + 2 + ContactSheet::labelHeight; ++ly) {
        for (int lx = 0; lx < sheet.width(); ++lx) ink += pixel(lx, ly, 1) > 200;
    }
    EXPECT_GT(ink, 40);                    // two lines of text
    sheet.addTile(99, frame.data(), 0, 0);   // past the grid: ignored, nothing out of bounds
}

TEST(FrameWriterThreads, WritesEveryFrameUprightAndReportsFailures) {
    const int width = 3, height = 2;
    const fs::path folder = scratch("frames");
    fs::create_directories(folder);
    {
        FrameWriter writer;
        writer.start(width, height, 3);
        for (int frame = 0; frame < 20; ++frame) {
            std::vector<unsigned char>& pixels = writer.acquire();
            std::fill(pixels.begin(), pixels.end(), 0);
            pixels[0] = static_cast<unsigned char>(frame);   // bottom-left pixel of the frame
            writer.submit((folder / ("f" + std::to_string(frame) + ".png")).string());
        }
        std::string error;
        EXPECT_TRUE(writer.finish(error)) << error;
        EXPECT_EQ(writer.written(), 20);
    }
    for (int frame = 0; frame < 20; ++frame) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, (folder / ("f" + std::to_string(frame) + ".png")).c_str()));
        image.format = PNG_FORMAT_RGB;
        std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
        EXPECT_EQ(rgb[(1 * width + 0) * 3], frame);   // stored top row first: the last row
    }

    // After a failure nothing more is written, and only what was written counts.
    FrameWriter broken;
    broken.start(width, height, 1);
    broken.acquire();
    broken.submit("/nonexistent-folder/f.png");
    while (!broken.failed()) std::this_thread::yield();
    broken.acquire();
    broken.submit((folder / "after.png").string());
    std::string error;
    EXPECT_FALSE(broken.finish(error));
    EXPECT_NE(error.find("/nonexistent-folder/f.png: No such file or directory"), std::string::npos) << error;
    EXPECT_EQ(broken.written(), 0);
    EXPECT_FALSE(fs::exists(folder / "after.png"));
    fs::remove_all(folder);
}

}  // namespace
