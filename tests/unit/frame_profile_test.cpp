// The profile's tables: spans of show time, scopes in the order first seen, and nested
// scopes kept out of the submission time of the scope around them. No GL context is current,
// so the driver waits return at once.

#include "toolkit/frame_profile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

void busy(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// The submission milliseconds printed on the row of `name`.
double submitted(const std::string& table, const std::string& name) {
    const size_t row = table.find("  " + name + " ");
    if (row == std::string::npos) return -1;
    double submit = -1;
    std::sscanf(table.c_str() + row + 2 + name.size(), "%lf", &submit);
    return submit;
}

TEST(FrameProfile, RecordsNothingUntilEnabledThenOneTablePerSpan) {
    { const profile::Scope ignored("before enabling"); }
    profile::beginFrame(1.0);
    EXPECT_EQ(profile::tables(), "");

    profile::enable();
    profile::beginFrame(12.0);
    {
        const profile::Scope outer("outer pass");
        busy(20);
        const profile::Scope inner("inner block");
        busy(40);
    }
    profile::beginFrame(25.0);
    { const profile::Scope later("later block"); }
    profile::beginFrame(26.0);

    const std::string text = profile::tables();
    const size_t first = text.find("profile 10-20 s: 1 frames");
    const size_t second = text.find("profile 20-30 s: 1 frames");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_EQ(text.find("before enabling"), std::string::npos);

    const std::string firstSpan = text.substr(first, second - first);
    EXPECT_LT(firstSpan.find("outer pass"), firstSpan.find("inner block"));
    EXPECT_EQ(firstSpan.find("later block"), std::string::npos);
    EXPECT_GE(submitted(firstSpan, "inner block"), 39.0);
    // The outer pass's own time, without the block inside it: at least its own 20 ms, and short
    // of its own 20 ms plus the inner block's time however long a busy machine made either.
    EXPECT_GE(submitted(firstSpan, "outer pass"), 19.0);
    EXPECT_LT(submitted(firstSpan, "outer pass"), submitted(firstSpan, "inner block") + 19.0);
    EXPECT_NE(text.find("later block", second), std::string::npos);
}

}  // namespace
