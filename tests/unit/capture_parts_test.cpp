// The pieces of capture that can be checked without a display: benchmark figures, the progress
// line, ffmpeg's argument vector, the WAV file of the music span, contact-sheet tiles and the
// worker-thread frame writer, and the lead-in before the frames a capture keeps.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "capture/benchmark_report.h"
#include "capture/capture.h"
#include "capture/capture_progress.h"
#include "capture/contact_sheet.h"
#include "capture/frame_writer.h"
#include "capture/video_encoder.h"
#include "capture/video_parts.h"
#include "runtime/frame_clock.h"
#include "runtime/frame_driver.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

fs::path scratch(const std::string& name) {
    return testsupport::scratchPath(name);
}

// The lead-in: of a capture's frames at k / fps, those from two seconds before the next frame it
// keeps on are drawn, the earlier ones only advance the scene's clocks. The first frame drawn,
// for kept frames on and between the frame times.
TEST(CaptureLeadIn, FramesFromTwoSecondsBeforeTheNextKeptOneOnAreDrawn) {
    struct Case {
        int fps;
        double nextKept;
        long long firstDrawn;
    };
    const Case cases[] = {
        {10, 30.0, 280},    // 28.0 s itself is drawn, 27.9 s is not
        {60, 10.0, 480},
        {10, 12.55, 106},   // a contact-sheet tile between two frame times: from 10.6 s
        {60, 1.0, 1},       // kept within two seconds of the start: every frame is drawn
    };
    for (const Case& c : cases) {
        FixedStepClock clock{c.fps};
        const double drawnFrom = leadInStart(c.nextKept);
        long long first = 0;
        for (long long k = 1; first == 0 && k <= 100000; ++k) {
            if (!frameIsRehearsed(clock.advance(), drawnFrom)) first = k;
        }
        EXPECT_EQ(first, c.firstDrawn) << c.nextKept << " s at " << c.fps << " fps";
    }
}

TEST(BenchmarkFigures, WindowsOfShowTimeMedianWorstAndSlowestSpans) {
    // 30 s of show at 10 frames per show second; seconds 12 and 25 are slow, 20-30 s slower overall.
    std::vector<FrameTiming> frames;
    for (int k = 0; k < 300; ++k) {
        // The half step puts frames at 0.05, 0.15 and so on, clear of the whole seconds, so
        // rounding cannot move a frame into the neighbouring window.
        const double time = (k + 0.5) / 10.0;
        double seconds = time < 20.0 ? 0.02 : 0.04;   // 50 or 25 frames/s
        if (int(time) == 12) seconds = 0.1;           // 10 frames/s
        if (int(time) == 25) seconds = 0.2;           // 5 frames/s
        frames.push_back(FrameTiming{time, seconds});
    }
    // The 2 limits how many slow spans are returned.
    const BenchmarkFigures figures = summariseFrames(frames, 2);
    EXPECT_EQ(figures.frames, 300);
    // Seconds 0-19 hold 19 ordinary ones at 10 x 0.02 s and one at 10 x 0.1 s; seconds 20-29 hold
    // nine at 10 x 0.04 s and one at 10 x 0.2 s. That makes 3.8 + 1 + 3.6 + 2 = 10.4 s for 300
    // frames, about 28.8 frames/s.
    EXPECT_NEAR(figures.seconds, 19 * 0.2 + 0.1 * 10 + 9 * 0.4 + 2.0, 1e-9);
    EXPECT_NEAR(figures.framesPerSecond, 300 / figures.seconds, 1e-9);
    EXPECT_NEAR(figures.worstSecond.framesPerSecond, 5.0, 1e-9);
    EXPECT_DOUBLE_EQ(figures.worstSecond.from, 25.0);
    // 30 windows: 1 at 5, 1 at 10, 9 at 25, 19 at 50; the middle two are both 50.
    EXPECT_NEAR(figures.medianSecond, 50.0, 1e-9);
    const std::vector<FrameTiming> twoWindows = {{0.5, 0.02}, {1.5, 0.1}};
    EXPECT_NEAR(summariseFrames(twoWindows).medianSecond, 30.0, 1e-9);   // between 10 and 50
    // Spans are ten seconds of show time, slowest first. 20-30 s takes 3.6 + 2 = 5.6 s for 100
    // frames, 10-20 s takes 1.8 + 1 = 2.8 s, and 0-10 s, at 2 s, is the fastest and drops out.
    ASSERT_EQ(figures.slowestSpans.size(), 2u);
    EXPECT_DOUBLE_EQ(figures.slowestSpans[0].from, 20.0);
    EXPECT_NEAR(figures.slowestSpans[0].framesPerSecond, 100 / 5.6, 1e-9);
    EXPECT_DOUBLE_EQ(figures.slowestSpans[1].from, 10.0);

    const std::string text = benchmarkText(figures, "llvmpipe", 16);
    EXPECT_NE(text.find("llvmpipe, 16 threads"), std::string::npos) << text;
    EXPECT_NE(text.find("worst 5.00 frames/s (25-26 s)"), std::string::npos) << text;
    EXPECT_NE(text.find("20-30 s 17.86 frames/s"), std::string::npos) << text;
}

// With no frames there is no elapsed time to divide by, so the rate must be exactly zero, and the
// report must still produce some text.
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
    // A quarter done fills 2 of 8 cells. 300 frames in 10 s is 30 a second, so the 900 remaining
    // need 30 s.
    EXPECT_EQ(progressLine(figures, 8), "[##------] 300/1200 frames  show 5.0 s  30.0 frames/s  0:30 left");
    figures.done = 1200;
    figures.elapsed = 4000.0;
    EXPECT_EQ(progressLine(figures, 4), "[####] 1200/1200 frames  show 5.0 s  0.3 frames/s  0:00 left");
    figures.done = 0;
    figures.elapsed = 0.0;
    // Without a finished frame there is no rate to estimate from, so the time left is omitted
    // altogether.
    EXPECT_EQ(progressLine(figures, 2), "[--] 0/1200 frames  show 5.0 s  0.0 frames/s");
}

TEST(FfmpegArguments, EveryPathStaysOneArgumentAndThePicturesAreJoinedByCopy) {
    // A path full of characters a shell would act on. It must arrive as one unchanged element of
    // the vector, with no quoting added and no splitting at spaces.
    const std::string odd = "/tmp/my video; rm -rf $HOME `x`.mp4";
    const auto has = [](const std::vector<std::string>& arguments, const std::string& value) {
        return std::find(arguments.begin(), arguments.end(), value) != arguments.end();
    };
    const std::vector<std::string> pictures = pictureArguments("/usr/bin/ffmpeg", 800, 600, 60, odd);
    EXPECT_EQ(pictures.front(), "/usr/bin/ffmpeg");
    EXPECT_EQ(pictures.back(), odd);
    EXPECT_TRUE(has(pictures, "800x600"));
    EXPECT_TRUE(has(pictures, "libx264"));
    EXPECT_TRUE(has(pictures, "pipe:0"));
    EXPECT_FALSE(has(pictures, "aac"));
    // One encoder thread: a segment's bytes do not depend on the machine.
    const auto threads = std::find(pictures.begin(), pictures.end(), "-threads");
    ASSERT_NE(threads, pictures.end());
    EXPECT_EQ(*(threads + 1), "1");

    // With the flag true, sound is read from standard input as the second input, hence the stream
    // name 1:a, and encoded as AAC while the pictures are copied.
    const std::vector<std::string> join = joinArguments("ffmpeg", "/tmp/a b.txt", true, {}, odd);
    EXPECT_EQ(join.back(), odd);
    EXPECT_TRUE(has(join, "/tmp/a b.txt"));
    EXPECT_TRUE(has(join, "concat"));
    EXPECT_TRUE(has(join, "pipe:0"));
    EXPECT_TRUE(has(join, "copy"));   // the pictures are not encoded twice
    EXPECT_TRUE(has(join, "aac"));
    EXPECT_TRUE(has(join, "1:a"));
    // With the flag false there is no sound input or codec, and the fourth argument ends up as the
    // file's comment metadata.
    const std::vector<std::string> part = joinArguments("ffmpeg", "list", false, "where it lies", "part.mp4");
    EXPECT_FALSE(has(part, "pipe:0"));
    EXPECT_FALSE(has(part, "aac"));
    EXPECT_TRUE(has(part, "comment=where it lies"));
}

TEST(VideoSegments, TheConcatListQuotesNamesAndItsDurationsAddUpWithoutDrift) {
    // 41 segments of 7 fps: 35 frames each, a partial one first.
    std::vector<VideoPiece> pieces = {{"/tmp/it's here.mp4", 34}};
    for (int i = 1; i < 41; ++i) pieces.push_back({"/tmp/s" + std::to_string(i) + ".mp4", 35});
    std::string error;
    // Only the first piece has an uneven length: 34 / 7 = 4.857142..., written as 4.857143. The
    // other 40 last exactly 35 / 7 = 5 s.
    const std::string list = concatList(pieces, 7, error);
    ASSERT_FALSE(list.empty()) << error;
    // Inside single quotes an apostrophe is written by closing the quote, adding an escaped
    // apostrophe and reopening it. Finding the text at position 0 with rfind is a starts-with
    // check.
    EXPECT_EQ(list.rfind("ffconcat version 1.0\nfile '/tmp/it'\\''s here.mp4'\nduration 4.857143\n", 0), 0u) << list;
    long long total = 0, frames = 0;
    for (size_t at = list.find("duration "); at != std::string::npos; at = list.find("duration ", at + 1)) {
        long long whole = 0, fraction = 0;
        // Reading the fraction as whole microseconds works because six digits are always written;
        // with trailing zeros dropped, 4.85 would count as 85 microseconds.
        ASSERT_EQ(std::sscanf(list.c_str() + at, "duration %lld.%6lld", &whole, &fraction), 2);
        total += whole * 1000000 + fraction;
    }
    for (const VideoPiece& piece : pieces) frames += piece.frames;
    // 34 + 40 x 35 = 1434 frames, and 1434 / 7 s rounds to 204857143 microseconds.
    EXPECT_EQ(total, std::llround(frames * 1e6 / 7));   // the end of the last one, to the microsecond

    // A line break in a name would begin a new directive in the list, so the whole list is
    // refused: the result is empty and the error says why.
    EXPECT_TRUE(concatList({{"/tmp/a\nfile '/etc/passwd'", 5}}, 7, error).empty());
    EXPECT_NE(error.find("line break"), std::string::npos);
}

// Both ends of a span are inclusive. Parts are cut at segment boundaries, and only the outer ends
// are clipped to the requested range, so 198-232 starts inside segment 19 and stops inside segment
// 23.
TEST(VideoSegments, PartsAreWholeSegmentsCountedFromFrameZero) {
    // At 2 fps a segment is 10 frames: 0-9, 10-19, ...
    ASSERT_EQ(segmentFrames(2), 10);
    struct Case {
        long long first, last;
        int part, parts;
        long long wantFirst, wantLast;
    };
    const Case cases[] = {
        {198, 232, 1, 4, 198, 199},   // segments 19 | 20 | 21 | 22, 23: five in four parts
        {198, 232, 2, 4, 200, 209},
        {198, 232, 3, 4, 210, 219},
        {198, 232, 4, 4, 220, 232},
        {1, 9, 1, 1, 1, 9},           // frame 0 is never kept
        {20, 39, 2, 2, 30, 39},       // exactly two segments
        {25, 26, 1, 1, 25, 26},       // inside one segment
    };
    for (const Case& c : cases) {
        const FrameSpan span = videoPartFrames(c.first, c.last, 2, c.part, c.parts);
        EXPECT_EQ(span.first, c.wantFirst) << c.first << "-" << c.last << " part " << c.part << "/" << c.parts;
        EXPECT_EQ(span.last, c.wantLast) << c.first << "-" << c.last << " part " << c.part << "/" << c.parts;
    }
    EXPECT_EQ(segmentsTouched(198, 232, 2), 5);
    EXPECT_EQ(segmentsTouched(10, 19, 2), 1);
    // Two adjacent frames can still touch two segments when the boundary lies between them.
    EXPECT_EQ(segmentsTouched(9, 10, 2), 2);
}

TEST(VideoParts, TheCommentSaysWhereAPartLiesAndNothingElseReadsAsOne) {
    const VideoPart part{1200, 600, 60, 1920, 1080, 882000};
    VideoPart read;
    ASSERT_TRUE(parsePartComment(partComment(part), read)) << partComment(part);
    EXPECT_EQ(partComment(read), partComment(part));
    EXPECT_EQ(read.firstSample, 882000);
    for (const std::string& other : {std::string(""), std::string("encoded by someone"), partComment(part) + " and more",
                                    partComment(VideoPart{0, 600, 60, 1920, 1080, 0}),
                                    partComment(VideoPart{1, 0, 60, 1920, 1080, 0})}) {
        EXPECT_FALSE(parsePartComment(other, read)) << other;
    }
}

TEST(VideoParts, PartsThatDoNotMakeOneVideoAreNamedWithTheReason) {
    // Each part begins where the one before ends: 100 + 50 = 150 and 150 + 50 = 200. An empty
    // result means the parts fit together.
    const VideoPart a{100, 50, 10, 320, 240, 0}, b{150, 50, 10, 320, 240, 0}, c{200, 20, 10, 320, 240, 0};
    EXPECT_EQ(partsMisfit({"a", "b", "c"}, {a, b, c}), "");
    EXPECT_EQ(partsMisfit({"a"}, {a}), "");
    struct Case {
        std::vector<VideoPart> parts;
        const char* said;
    };
    // The names go by position, so the second part is called b in the messages whichever values it
    // holds. The same part given twice counts as an overlap, not as a wrong order.
    const Case cases[] = {
        {{a, c}, "a (frames 100-149) and b (frames 200-219) leave a gap: frames 150-199 are in no part"},
        {{b, a}, "are in the wrong order"},
        {{a, VideoPart{140, 50, 10, 320, 240, 0}}, "overlap"},
        {{a, a}, "overlap"},
        {{a, VideoPart{150, 50, 20, 320, 240, 0}}, "different frame rates (10 and 20 fps)"},
        {{a, VideoPart{150, 50, 10, 640, 480, 0}}, "different sizes (320x240 and 640x480)"},
    };
    for (const Case& k : cases) {
        const std::string said = partsMisfit({"a", "b"}, k.parts);
        EXPECT_NE(said.find(k.said), std::string::npos) << said;
    }
}

TEST(ContactSheetTiles, ShrunkUprightPlacedInRowsAndLabelled) {
    // A 10 x 10 frame, bottom row first: the lower half red, the upper half blue.
    const int size = 10;
    std::vector<unsigned char> frame(size * size * 3, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) frame[(y * size + x) * 3 + (y < 5 ? 0 : 2)] = 200;
    }
    ContactSheet sheet;
    // Seven tiles need a second row, which index 6 opens. At 2 pixels wide, each tile pixel stands
    // for a 5 x 5 block of the frame, so the red and blue halves do not mix.
    sheet.start(7, size, size);
    ASSERT_EQ(sheet.tileWidth(), 2);
    EXPECT_EQ(sheet.width(), ContactSheet::columns * (2 + ContactSheet::margin) + ContactSheet::margin);
    EXPECT_EQ(sheet.height(), 2 * (2 + ContactSheet::labelHeight + ContactSheet::margin) + ContactSheet::margin);
    sheet.addTile(6, frame.data(), 12.5, 9.75);   // first tile of the second row
    EXPECT_EQ(sheet.tileX(6), ContactSheet::margin);
    EXPECT_EQ(sheet.tileY(6), ContactSheet::margin + 2 + ContactSheet::labelHeight + ContactSheet::margin);
    // Unlike the frame passed in, the sheet is stored top row first.
    const auto pixel = [&](int x, int y, int channel) { return sheet.pixels()[(size_t(y) * sheet.width() + x) * 3 + channel]; };
    const int x = sheet.tileX(6), y = sheet.tileY(6);
    EXPECT_EQ(pixel(x, y, 2), 200);       // the top of the tile is the top of the frame: blue
    EXPECT_EQ(pixel(x, y, 0), 0);
    EXPECT_EQ(pixel(x, y + 1, 0), 200);   // its bottom red
    int ink = 0;
    // The label lies directly below the 2-pixel-high tile. The scan covers the full sheet width
    // because text is wider than such a narrow tile.
    for (int ly = y + 2; ly < y + 2 + ContactSheet::labelHeight; ++ly) {
        for (int lx = 0; lx < sheet.width(); ++lx) ink += pixel(lx, ly, 1) > 200;
    }
    EXPECT_GT(ink, 40);                    // two lines of text
    sheet.addTile(99, frame.data(), 0, 0);   // past the grid: ignored, nothing out of bounds
}

// A tile pixel is the mean of its 5 x 5 block rounded to the nearest level: a block that is not
// one flat colour shows whether the mean is rounded, truncated or rounded up.
TEST(ContactSheetTiles, EachPixelIsTheRoundedMeanOfItsBlock) {
    const struct {
        int low, high, highCount;   // highCount pixels of the block at high, the rest at low
        int mean;
    } blocks[] = {
        {0, 1, 12, 0},        // 0.48
        {0, 1, 13, 1},        // 0.52
        {100, 101, 12, 100},  // 100.48
        {100, 110, 3, 101},   // 101.2
        {100, 110, 22, 109},  // 108.8
        {254, 255, 24, 255},  // 254.96, the top stays in range
        {0, 255, 25, 255},
    };
    const int count = int(std::size(blocks));
    const int width = count * ContactSheet::shrink, height = ContactSheet::shrink;
    std::vector<unsigned char> frame(size_t(width) * height * 3);
    for (int b = 0; b < count; ++b)
        for (int k = 0; k < 25; ++k) {
            const int x = b * 5 + k % 5, y = k / 5;
            for (int channel = 0; channel < 3; ++channel)
                // Green and blue run the block's pixels in another order: only the sum counts.
                frame[(size_t(y) * width + x) * 3 + channel] = static_cast<unsigned char>(
                    ((channel == 0 ? k : 24 - k) < blocks[b].highCount) ? blocks[b].high : blocks[b].low);
        }
    ContactSheet sheet;
    sheet.start(1, width, height);
    ASSERT_EQ(sheet.tileWidth(), count);
    sheet.addTile(0, frame.data(), 0, 0);
    for (int b = 0; b < count; ++b)
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ(sheet.pixels()[(size_t(sheet.tileY(0)) * sheet.width() + sheet.tileX(0) + b) * 3 + channel],
                      blocks[b].mean)
                << "block " << b << ", channel " << channel;
}

TEST(FrameWriterThreads, WritesEveryFrameUprightAndReportsFailures) {
    const int width = 3, height = 2;
    const fs::path folder = scratch("frames");
    fs::create_directories(folder);
    {
        // The inner scope destroys the writer before the files are read back.
        FrameWriter writer;
        writer.start(width, height, 3);
        for (int frame = 0; frame < 20; ++frame) {
            std::vector<unsigned char>& pixels = writer.acquire();
            // Every byte is set, so the picture does not depend on what the acquired buffer held
            // before.
            std::fill(pixels.begin(), pixels.end(), 0);
            // The frame number serves as the red value, which shows later that each file received
            // its own frame; 20 frames fit easily in a byte.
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
        // The format has to be chosen between the two read calls: PNG_IMAGE_SIZE depends on it,
        // and libpng converts to it while finishing the read.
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
    // The wait above ensures that this second frame is submitted after the failure is known;
    // without it the frame might be handled earlier. Acquiring must still return after a failure,
    // or the caller would hang here.
    broken.acquire();
    broken.submit((folder / "after.png").string());
    std::string error;
    // The failure surfaces through finish, whose message joins the path and the system's reason.
    EXPECT_FALSE(broken.finish(error));
    EXPECT_NE(error.find("/nonexistent-folder/f.png: No such file or directory"), std::string::npos) << error;
    EXPECT_EQ(broken.written(), 0);
    EXPECT_FALSE(fs::exists(folder / "after.png"));
    fs::remove_all(folder);
}

}  // namespace
