// zenthar-inspect exposure, run as people run it, on small captures written here: what it
// measures inside the band, how it groups seconds, what --check holds a capture to, and how it
// refuses what is not a capture.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/png_file.h"
#include "support/scratch_folder.h"
#include "support/show_process.h"

namespace fs = std::filesystem;
using showprocess::ProgramRun;

namespace {

constexpr int width = 80, height = 60;   // the band is rows 12 to 47 at this height

struct Fixture {
    fs::path folder;
    explicit Fixture(const std::string& name)
        : folder(testsupport::scratchPath("exposure_" + name)) {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~Fixture() { fs::remove_all(folder); }

    // A frame of one grey level, with `clippedRows` rows of white from the top of the band.
    void frame(int number, int level, int clippedRows = 0) const {
        std::vector<unsigned char> rgb(size_t(width) * height * 3, static_cast<unsigned char>(level));
        for (int y = 12; y < 12 + clippedRows; ++y)
            for (int x = 0; x < width * 3; ++x) rgb[size_t(y) * width * 3 + x] = 255;
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", number);
        std::string error;
        ASSERT_TRUE(writePngFile((folder / name).string(), width, height, rgb.data(), error)) << error;
    }
};

ProgramRun exposure(const std::string& arguments) { return showprocess::runInspect("exposure " + arguments); }

// The row of one second in the table.
std::string rowOf(const std::string& output, int second) {
    char start[16];
    std::snprintf(start, sizeof start, "\n%4d  ", second);
    const size_t at = output.find(start);
    if (at == std::string::npos) return "";
    return output.substr(at + 1, output.find('\n', at + 1) - at - 1);
}

TEST(InspectExposure, MeasuresTheBandSecondBySecond) {
    const Fixture f("table");
    // Show second 20 (scene time about 12): two frames, one grey 100, one grey 40 with a
    // quarter of the band (9 of 36 rows) white.
    f.frame(200, 100);
    f.frame(205, 40, 9);
    const ProgramRun run = exposure(f.folder.string() + " --fps=10");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("2 frames of 80 x 60 at 10 fps, band rows 12-47"), std::string::npos) << run.output;
    // Mean luma (100 + (27 * 40 + 9 * 255) / 36) / 2 = 96.9; clipped 12.5 % on average, 25 % at worst.
    const std::string row = rowOf(run.output, 20);
    EXPECT_NE(row.find("  96.9  "), std::string::npos) << row;
    EXPECT_NE(row.find("12.50   25.00"), std::string::npos) << row;
}

TEST(InspectExposure, CheckHoldsFramesAndSecondsToTheLimits) {
    struct Case {
        const char* what;
        int frameNumber, level, clippedRows;
        bool within;
    } cases[] = {
        {"a bright second within the limits", 400, 120, 1, true},
        {"a frame with 8 % of the band clipped", 400, 120, 3, false},
        {"the flash may clip (show 110.5 s, scene 113.2)", 1105, 120, 20, true},
        {"a dark second", 400, 10, 0, false},
        {"the dip is dark by design (show 14 s, scene 7)", 140, 0, 0, true},
    };
    for (const Case& c : cases) {
        const Fixture f("check");
        f.frame(c.frameNumber, c.level, c.clippedRows);
        const ProgramRun run = exposure(f.folder.string() + " --fps=10 --check");
        EXPECT_EQ(run.status, c.within ? 0 : 1) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.within ? "within the limits" : "OVER THE LIMITS"), std::string::npos) << c.what;
    }
}

TEST(InspectExposure, RefusesWhatIsNotACapture) {
    const Fixture empty("empty");
    const Fixture broken("broken");
    std::ofstream(broken.folder / "frame_000001.png") << "not a picture";
    const Fixture mixed("mixed");
    mixed.frame(1, 50);
    std::vector<unsigned char> small(10 * 10 * 3, 50);
    std::string error;
    ASSERT_TRUE(writePngFile((mixed.folder / "frame_000002.png").string(), 10, 10, small.data(), error));
    struct Case {
        std::string arguments, message;
        int status;
    } cases[] = {
        {"", "usage: zenthar-inspect exposure DIR", 2},
        {empty.folder.string() + " --fps=0", "--fps needs a whole number", 2},
        {empty.folder.string() + " --loud", "unexpected argument '--loud'", 2},
        {empty.folder.string(), "no frame_NNNNNN.png files", 1},
        {(empty.folder / "missing").string(), "cannot read the folder", 1},
        {broken.folder.string(), "is not a readable PNG picture", 1},
        {mixed.folder.string(), "is 10 x 10, the first frame 80 x 60", 1},
    };
    for (const Case& c : cases) {
        const ProgramRun run = exposure(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    }
}

}  // namespace
