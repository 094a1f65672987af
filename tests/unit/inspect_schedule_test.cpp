// zenthar-inspect schedule, run as people run it.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/show_process.h"

using showprocess::ProgramRun;

namespace {

ProgramRun inspect(const std::string& arguments) { return showprocess::runInspect("schedule " + arguments); }

// Fields stand in the order of the CSV columns.
struct Row {
    double showTime, sceneTime, phase;
};

// Takes the first line off as the header. A malformed row records a failure but is still added, so
// the row count stays that of the output.
std::vector<Row> parseRows(const std::string& csv, std::string& header) {
    std::istringstream lines(csv);
    std::getline(lines, header);
    std::vector<Row> rows;
    std::string line;
    while (std::getline(lines, line)) {
        Row row{};
        char comma1 = 0, comma2 = 0;
        std::istringstream fields(line);
        fields >> row.showTime >> comma1 >> row.sceneTime >> comma2 >> row.phase;
        // The stream tests false if any of the five extractions failed, so this one check covers
        // the numbers as well as the commas.
        EXPECT_TRUE(fields && comma1 == ',' && comma2 == ',') << line;
        rows.push_back(row);
    }
    return rows;
}

TEST(InspectSchedule, OneRowPerCapturedFrameToTheEndOfTheShow) {
    struct Case {
        const char* arguments;
        int fps;
    } cases[] = {{"", 60}, {"--fps=10", 10}};
    for (const Case& c : cases) {
        const ProgramRun run = inspect(c.arguments);
        ASSERT_EQ(run.status, 0) << run.output;
        std::string header;
        const std::vector<Row> rows = parseRows(run.output, header);
        EXPECT_EQ(header, "show_time,scene_time,phase");
        // Frames k = 1, 2, ... at k / fps, as a capture of the whole show writes them.
        ASSERT_EQ(rows.size(), static_cast<size_t>(202.8000030517578 * c.fps)) << c.arguments;
        // The size assertion above guarantees that front() and back() exist: 2028 rows at 10 fps,
        // 12168 at 60. The first row is frame 1, so its time is 1 / fps and not 0.
        EXPECT_NEAR(rows.front().showTime, 1.0 / c.fps, 1e-6);
        EXPECT_NEAR(rows.back().showTime, rows.size() / double(c.fps), 1e-6);
        // The first frames run at 0.7 of real time, the show ends near scene time 240.
        EXPECT_NEAR(rows.front().sceneTime, -4 + 1.13 * 0.7 / c.fps, 1e-6);
        // Phase starts as a quarter of scene time: -1 is -4 / 4 and 0.2825 is 1.13 / 4. At 10 fps
        // the first row has scene time -3.9209 and phase -0.980225.
        EXPECT_NEAR(rows.front().phase, -1 + 0.2825 * 0.7 / c.fps, 1e-6);
        EXPECT_NEAR(rows.back().sceneTime, 240.3, 0.3);
        // Strictly rising, so a repeated scene time fails too; ASSERT stops at the first bad pair
        // instead of reporting thousands.
        for (size_t i = 1; i < rows.size(); ++i) ASSERT_GT(rows[i].sceneTime, rows[i - 1].sceneTime);
    }
}

TEST(InspectSchedule, RejectsBadArguments) {
    // Zero, text, trailing characters, an empty value, a rate out of range and an unknown option.
    for (const char* arguments : {"--fps=0", "--fps=abc", "--fps=12x", "--fps=", "--fps=100000", "--speed=2"}) {
        const ProgramRun run = inspect(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_NE(run.output.find("zenthar-inspect schedule:"), std::string::npos) << arguments << ": " << run.output;
        // No header in the output means the arguments were refused before any of the table was
        // printed.
        EXPECT_EQ(run.output.find("show_time"), std::string::npos) << arguments;
    }
}

}  // namespace
