// zenthar-inspect compare, run as people run it on two small captures written here: where the
// bound of each figure lies, and how it refuses captures that do not hold the same frames.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/png_file.h"
#include "support/scratch_folder.h"
#include "support/show_process.h"

namespace fs = std::filesystem;
using showprocess::ProgramRun;

namespace {

// Both dimensions feed the percentages: a frame holds 30000 channel values, so one pixel raised by
// 9 levels in red alone moves the mean by only 0.0003.
constexpr int width = 100, height = 100;   // 10000 pixels: 1 % is 100 of them, 0.02 % is 2

// Owns a scratch folder with one subfolder for each capture. The constructor clears what an
// earlier run left behind and the destructor removes the folder again, so a name can be reused
// once the previous object is gone, but not by two objects alive together.
struct Captures {
    fs::path a, b;
    explicit Captures(const std::string& name) {
        const fs::path base = testsupport::scratchPath("compare_" + name);
        a = base / "a";
        b = base / "b";
        fs::remove_all(base);
        fs::create_directories(a);
        fs::create_directories(b);
    }
    ~Captures() { fs::remove_all(a.parent_path()); }

    // A grey frame with the first `changed` pixels' red channel raised by `by`.
    static void frame(const fs::path& folder, int number, int changed = 0, int by = 0, int w = width) {
        std::vector<unsigned char> rgb(size_t(w) * height * 3, 100);
        // Only red changes, so a pixel counts as off through one channel while the mean is spread
        // over three. The count must not exceed w * height, and a rise above 155 would wrap in the
        // 8-bit value.
        for (int p = 0; p < changed; ++p) rgb[size_t(p) * 3] = static_cast<unsigned char>(100 + by);
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", number);
        std::string error;
        // A fatal assertion returns from the enclosing function, which therefore has to return
        // void.
        ASSERT_TRUE(writePngFile((folder / name).string(), w, height, rgb.data(), error)) << error;
    }
};

ProgramRun compare(const Captures& c, const std::string& extra = "") {
    return showprocess::runInspect("compare " + c.a.string() + " " + c.b.string() + extra);
}

TEST(InspectCompare, HoldsEveryFrameToTheBound) {
    // The cases sit in pairs on either side of a limit: 100 and 101 pixels off by more than 2
    // levels, 2 and 3 pixels off by more than 8.
    struct Case {
        const char* what;
        int changed, by;
        bool within;
    } cases[] = {
        {"identical frames", 0, 0, true},
        {"1 % of pixels off by 3 levels", 100, 3, true},
        {"just over 1 % off by 3 levels", 101, 3, false},
        {"10 % of pixels off by 2 levels do not count as off", 1000, 2, true},
        {"2 pixels off by 9 levels", 2, 9, true},
        {"3 pixels off by 9 levels", 3, 9, false},
        // 10000 x 2 levels over 30000 channel values: a mean of 0.67 level, no pixel off
        {"every pixel off by 2 levels", 10000, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Captures captures("bound");
        // Frame 1 is the same in both captures, so frame 2 alone decides the verdict: one frame
        // over the bound must fail the whole run.
        Captures::frame(captures.a, 1);
        Captures::frame(captures.b, 1);
        Captures::frame(captures.a, 2);
        Captures::frame(captures.b, 2, c.changed, c.by);
        const ProgramRun run = compare(captures);
        EXPECT_EQ(run.status, c.within ? 0 : 1) << run.output;
        EXPECT_NE(run.output.find(c.within ? "within the bound" : "OVER THE BOUND"), std::string::npos) << run.output;
        // The worst frame is listed first.
        if (c.changed > 0) {
            // Frame 2 has to come before the identical frame 1, which shows that the rows are
            // sorted by difference and not by number.
            EXPECT_NE(run.output.find("Worst frames:\n   frame   show s     mean   >2 px %   >8 px %  worst\n       2"),
                      std::string::npos)
                << run.output;
        }
    }
}

TEST(InspectCompare, RefusesCapturesThatDoNotMatch) {
    {
        SCOPED_TRACE("a frame only in one capture");
        const Captures captures("missing");
        Captures::frame(captures.a, 1);
        Captures::frame(captures.b, 1);
        Captures::frame(captures.a, 2);
        const ProgramRun run = compare(captures);
        EXPECT_EQ(run.status, 1) << run.output;
        // The leading 1 is how many frames are unmatched; the 2 in brackets is the number of the
        // first of them.
        EXPECT_NE(run.output.find("1 frames only in " + captures.a.string() + " (first 2)"), std::string::npos)
            << run.output;
    }
    {
        SCOPED_TRACE("frames of different sizes");
        const Captures captures("size");
        Captures::frame(captures.a, 1);
        Captures::frame(captures.b, 1, 0, 0, 50);
        const ProgramRun run = compare(captures);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("frame 1 is 100 x 100 in the first folder and 50 x 100 in the second"),
                  std::string::npos)
            << run.output;
    }
    {
        SCOPED_TRACE("an empty first capture");
        // The constructor has created both folders, so the refusal is about missing frames and not
        // about a missing folder.
        const Captures captures("empty");
        const ProgramRun run = compare(captures);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("no frame_NNNNNN.png files"), std::string::npos) << run.output;
    }
}

}  // namespace
