// Captures at other sizes: 800 x 600 asked for is the default byte for byte, a picture twice
// the size shrinks back to the default picture, and a 16:9 frame is the middle rows of the
// 4:3 picture of its width.

#include <gtest/gtest.h>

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

}  // namespace
