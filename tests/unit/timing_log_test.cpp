// The frame-rate log: its sample layout, the smoothing at write time and its silence on failure.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/timing_log.h"
#include "support/vorbis_writer.h"

namespace {

std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class TimingLogFile : public testing::Test {
protected:
    std::unique_ptr<TimingLog> log = std::make_unique<TimingLog>();
    testsupport::TempDir dir;
    std::string path = dir.path + "/timing.log";
    std::string problem;

    // Line of sample j's time, rate or tag (field 0, 1, 2).
    static size_t lineOf(int sample, int field) { return 1 + 3 * size_t(sample) + size_t(field); }
};

TEST_F(TimingLogFile, ShowLengthLogHasItsSamplesAndKeepsTheEdgesUnsmoothed) {
    openTimingLog(*log, path.c_str(), 240.0);
    const double edgeRates[] = {11, 22, 33, 44, 55, 66};
    const int edgeSamples[] = {0, 1, 2, 2397, 2398, 2399};
    for (int i = 0; i < 6; ++i) recordTimingSample(*log, edgeRates[i], edgeSamples[i] * 0.1 + 0.05, 0);
    // Past the duration, or before the start: ignored.
    recordTimingSample(*log, 999, 240.0, 7);
    recordTimingSample(*log, 999, 1e9, 7);
    recordTimingSample(*log, 999, -0.5, 7);
    writeTimingLog(*log, problem);

    const std::vector<std::string> lines = linesOf(path);
    ASSERT_EQ(lines.size(), 1 + 3 * 2400u);
    EXPECT_EQ(lines[0], "2400");
    EXPECT_EQ(lines[lineOf(0, 0)], "0.05");
    EXPECT_EQ(lines[lineOf(2399, 0)], "239.95");
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[lineOf(edgeSamples[i], 1)], std::to_string(int(edgeRates[i]))) << "sample " << edgeSamples[i];
        EXPECT_EQ(lines[lineOf(edgeSamples[i], 2)], "0");
    }
    // Tenths without a frame keep their initial time and rate.
    EXPECT_EQ(lines[lineOf(1000, 0)], "100");
    EXPECT_EQ(lines[lineOf(1234, 0)], "123.4");
    EXPECT_EQ(lines[lineOf(1234, 1)], "0");
    EXPECT_FALSE(log->open);
}

TEST_F(TimingLogFile, SmoothingRunsInPlace) {
    openTimingLog(*log, path.c_str(), 1.0);
    recordTimingSample(*log, 10, 0.51, 3);   // overwritten by the later frame of the same tenth
    recordTimingSample(*log, 42, 0.55, 5);
    writeTimingLog(*log, problem);

    // By hand, rate[i] = (20 r[i] + 6 (r[i-1] + r[i+1]) + 3 (r[i-2] + r[i+2]) + 2 (r[i-3] + r[i+3])) / 42
    // with r[i-1..i-3] already smoothed: r3 = 126/42, r4 = 6 (3 + 42)/42,
    // r5 = (840 + 6 r4 + 3 r3)/42, r6 = (6 r5 + 3 r4 + 2 r3)/42.
    const char* const expected[] = {"0", "0", "0", "3", "6.42857", "21.1327", "3.62099", "0", "0", "0"};
    const std::vector<std::string> lines = linesOf(path);
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[0], "10");
    for (int j = 0; j < 10; ++j) EXPECT_EQ(lines[lineOf(j, 1)], expected[j]) << "sample " << j;
    EXPECT_EQ(lines[lineOf(5, 0)], "0.55");
    EXPECT_EQ(lines[lineOf(5, 2)], "5");
}

TEST_F(TimingLogFile, FailuresAreReportedAndLeaveNoFile) {
    // Nothing was opened: teardown after a failed window creation.
    EXPECT_TRUE(writeTimingLog(*log, problem));

    for (const std::string& bad : {dir.path + "/missing-folder/timing.log", dir.path}) {
        openTimingLog(*log, bad.c_str(), 240.0);
        recordTimingSample(*log, 60, 1.0, 0);
        EXPECT_FALSE(writeTimingLog(*log, problem)) << bad;
        EXPECT_NE(problem.find(bad), std::string::npos) << problem;
        EXPECT_FALSE(log->open);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/missing-folder"));
    // Nothing is written before the end: a run killed before it leaves no empty log.
    openTimingLog(*log, path.c_str(), 240.0);
    EXPECT_FALSE(std::filesystem::exists(path));

    // A duration that is not a positive number logs nothing but the count.
    openTimingLog(*log, path.c_str(), -3.0);
    recordTimingSample(*log, 60, 0.0, 0);
    writeTimingLog(*log, problem);
    EXPECT_EQ(linesOf(path), std::vector<std::string>{"0"});
}

}  // namespace
