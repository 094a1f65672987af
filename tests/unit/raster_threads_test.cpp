// The rasteriser's thread count follows the processors the process may use, unless the user
// chose one.

#include "platform/system/raster_threads.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>
#endif

#include <cstdlib>
#include <string>

namespace {

TEST(RasterThreads, FollowTheAffinityMaskUnlessTheUserSetTheCount) {
#ifndef __linux__
    GTEST_SKIP() << "the affinity mask is narrowed through Linux calls";
#else
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(display::processorsAllowed(), CPU_COUNT(&original));

    // Narrowed to one processor, as taskset -c N would.
    int first = 0;
    while (!CPU_ISSET(first, &original)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(display::processorsAllowed(), 1);

    unsetenv("LP_NUM_THREADS");
    display::followAffinityForRasterThreads();
    ASSERT_NE(std::getenv("LP_NUM_THREADS"), nullptr);
    EXPECT_EQ(std::string(std::getenv("LP_NUM_THREADS")), "1");
    ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);

    // A count the user gave stays, whatever the mask.
    setenv("LP_NUM_THREADS", "3", 1);
    display::followAffinityForRasterThreads();
    EXPECT_EQ(std::string(std::getenv("LP_NUM_THREADS")), "3");
    unsetenv("LP_NUM_THREADS");
#endif
}

}  // namespace
