// Captures at other sizes: 800 x 600 asked for is the default byte for byte, a picture twice
// the size shrinks back to the default picture, and a 16:9 frame is the middle rows of the
// 4:3 picture of its width; a window of another shape shows the picture with that cut or with
// bars at its sides.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/png_image.h"
#include "support/program_run.h"
#include "support/show_process.h"

namespace fs = std::filesystem;
using showprocess::ProgramRun;
using showprocess::runProgram;
using showprocess::zentharPath;
using testsupport::contentsOf;
using testsupport::freshFolder;
using testsupport::readRgbPng;
using testsupport::RgbImage;

namespace {

// A frame at a show time (a low rate keeps the drawn lead-in short).
RgbImage frameAt(const fs::path& folder, const std::string& time, const std::string& size) {
    const fs::path file = folder / (time + "-" + size + ".png");
    std::vector<std::string> arguments = {zentharPath(), "--frame=" + time, "--fps=4", "--out=" + file.string()};
    if (!size.empty()) arguments.push_back("--size=" + size);
    const ProgramRun run = runProgram(arguments);
    EXPECT_EQ(run.status, 0) << run.output;
    return readRgbPng(file.string());
}

TEST(FrameSize, AskingFor800x600ChangesNoByte) {
    const fs::path folder = freshFolder("size-default");
    for (const char* size : {"", "800x600"}) {
        std::vector<std::string> arguments = {zentharPath(), "--capture=" + (folder / (*size ? size : "plain")).string(),
                                              "--fps=10", "--from=139", "--to=139.2"};
        if (*size) arguments.push_back(std::string("--size=") + size);
        const ProgramRun run = runProgram(arguments);
        ASSERT_EQ(run.status, 0) << run.output;
    }
    int frames = 0;
    for (const auto& entry : fs::directory_iterator(folder / "plain")) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(contentsOf(entry.path()), contentsOf(folder / "800x600" / name)) << name;
        frames += 1;
    }
    EXPECT_EQ(frames, 3);
    fs::remove_all(folder);
}

// Every 2 x 2 block of the large frame against the pixel of the small one, channel by channel.
struct Difference {
    double mean = 0;          // levels of 255
    double shareOver16 = 0;   // of the pixels, one of whose channels differs by more than 16
};
Difference halvedAgainst(const RgbImage& large, const RgbImage& small) {
    Difference d;
    long long over = 0;
    double sum = 0;
    for (int y = 0; y < small.height; ++y) {
        for (int x = 0; x < small.width; ++x) {
            bool pixelOver = false;
            for (int c = 0; c < 3; ++c) {
                const auto at = [&](int dx, int dy) {
                    return large.rgb[(size_t(2 * y + dy) * large.width + 2 * x + dx) * 3 + c];
                };
                const double halved = (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1)) / 4.0;
                const double difference = std::abs(halved - small.rgb[(size_t(y) * small.width + x) * 3 + c]);
                sum += difference;
                pixelOver = pixelOver || difference > 16;
            }
            over += pixelOver;
        }
    }
    d.mean = sum / (double(small.width) * small.height * 3);
    d.shareOver16 = double(over) / (double(small.width) * small.height);
    return d;
}

// Measured: a mean of 0 to 2.1 levels and 0 to 4.3 % of the pixels over 16 levels (thin lines,
// points and slice edges land on other pixels); a picture drawn at the wrong scale or place
// differs by far more.
TEST(FrameSize, TwiceTheSizeHalvedIsTheDefaultPicture) {
    const fs::path folder = freshFolder("size-double");
    // The first and last seconds, and around cues 2, 4 and 6.
    for (const char* time : {"3", "88.5", "118.5", "139", "202"}) {
        const RgbImage small = frameAt(folder, time, "");
        const RgbImage large = frameAt(folder, time, "1600x1200");
        ASSERT_EQ(small.width, 800);
        ASSERT_EQ(large.width, 1600);
        ASSERT_EQ(large.height, 1200);
        const Difference d = halvedAgainst(large, small);
        EXPECT_LT(d.mean, 3.0) << time;
        EXPECT_LT(d.shareOver16, 0.06) << time;
    }
    fs::remove_all(folder);
}

TEST(FrameSize, A16By9FrameIsTheMiddleRowsOfThe4By3Picture) {
    const fs::path folder = freshFolder("size-wide");
    const RgbImage wide = frameAt(folder, "100", "1280x720");
    const RgbImage full = frameAt(folder, "100", "1280x960");
    ASSERT_EQ(wide.width, 1280);
    ASSERT_EQ(wide.height, 720);
    ASSERT_EQ(full.height, 960);
    const size_t row = size_t(1280) * 3;
    EXPECT_TRUE(std::equal(wide.rgb.begin(), wide.rgb.end(), full.rgb.begin() + 120 * row));
    // What is cut is black.
    for (size_t i = 0; i < 120 * row; ++i) ASSERT_EQ(full.rgb[i] | full.rgb[full.rgb.size() - 1 - i], 0) << i;
    fs::remove_all(folder);
}

// The real-time show in a window of the given size on a display of its own, grabbed from the
// screen two seconds after it first shows something (at --start-part=2, 74.1 s, the band between
// the bars is lit), however long a busy machine takes to start it.
RgbImage windowShot(const fs::path& folder, const std::string& size) {
    const fs::path shot = folder / (size + ".png");
    const std::string grab = "import -window \"$id\" -depth 8 '" + shot.string() + "'; ";
    const std::string script =
        "\"$ZENTHAR\" --windowed --no-music --dialogs=no --start-part=2 --size=" + size + " & pid=$!; "
        "id=$(xdotool search --sync --all --pid $pid --name . | head -1); "
        "for i in $(seq 60); do sleep 1; " + grab +
        "[ \"$(convert '" + shot.string() + "' -format '%[fx:int(255*maxima)]' info: 2>/dev/null)\" -gt 16 ] 2>/dev/null && break; "
        "done; sleep 2; " + grab + "kill -TERM $pid; wait $pid";
    const ProgramRun run = showprocess::runOnOwnDisplay("1024x768x24", script, 120.0);
    EXPECT_EQ(run.status, 0) << run.output;
    return readRgbPng(shot.string());
}

TEST(FrameSize, AWindowOfAnotherShapeShowsThePictureCutOrBetweenBars) {
    const fs::path folder = freshFolder("size-window");
    struct Case {
        const char* size;
        int width, height;
        int x0, x1, y0, y1;   // the part of the window the show's band can light; black outside
    };
    const Case cases[] = {
        // 16:9: the middle rows of the 640 x 480 picture, whose band (rows 100-379) lies at 40-319.
        {"640x360", 640, 360, 0, 640, 38, 322},
        // Wider: the 533 x 400 picture between bars of 133 columns, its band at rows 83-316.
        {"800x400", 800, 400, 131, 669, 81, 319},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const RgbImage shot = windowShot(folder, c.size);
        ASSERT_EQ(shot.width, c.width);
        ASSERT_EQ(shot.height, c.height);
        long long lit = 0, inside = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const unsigned char* pixel = &shot.rgb[(size_t(y) * c.width + x) * 3];
                const int value = std::max({pixel[0], pixel[1], pixel[2]});
                if (x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1) {
                    inside += 1;
                    lit += value > 16;
                } else {
                    ASSERT_EQ(value, 0) << "at " << x << ", " << y;
                }
            }
        }
        EXPECT_GT(lit, inside / 4) << "the picture is not in the window";
    }
    fs::remove_all(folder);
}

}  // namespace
