#include "toolkit/background_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A run that takes a little while and notes how many runs overlap it and where it ran.
struct SlowRun {
    std::atomic<int> inProgress{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> done{0};
    std::thread::id lastThread;

    void operator()() {
        const int now = ++inProgress;
        if (now > mostAtOnce) mostAtOnce = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        lastThread = std::this_thread::get_id();
        --inProgress;
        ++done;
    }
};

TEST(BackgroundJob, RunsOneAtATimeOnItsThreadAndFinishWaitsForTheRunBegun) {
    SlowRun run;
    BackgroundJob job([&run] { run(); });
    job.start();
    job.finish();   // nothing begun: returns at once
    EXPECT_EQ(run.done, 0);
    for (int i = 0; i < 10; ++i) job.begin();   // each begin waits for the run before
    job.finish();
    EXPECT_EQ(run.done, 10);
    EXPECT_EQ(run.mostAtOnce, 1);
    EXPECT_NE(run.lastThread, std::this_thread::get_id());
}

TEST(BackgroundJob, UnstartedItRunsOnTheCallersThreadBeforeBeginReturns) {
    SlowRun run;
    BackgroundJob job([&run] { run(); });
    job.begin();
    EXPECT_EQ(run.done, 1);
    EXPECT_EQ(run.lastThread, std::this_thread::get_id());
    job.finish();
}

TEST(BackgroundJob, DestroyedWithARunInProgressItLetsTheRunEnd) {
    SlowRun run;
    {
        BackgroundJob job([&run] { run(); });
        job.start();
        job.begin();
    }
    EXPECT_EQ(run.done, 1);
    EXPECT_EQ(run.inProgress, 0);
}

}  // namespace
