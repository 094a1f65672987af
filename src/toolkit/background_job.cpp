/*
 * Runs one stored function again and again on a kept thread, one run at a time. begin sets
 * running_, serve does the work and clears it, and finish waits for that; mutex_ guards the flags.
 * Without a started thread, begin does the work itself before returning.
 */
#include "toolkit/background_job.h"

#include <utility>

BackgroundJob::BackgroundJob(std::function<void()> work) : work_(std::move(work)) {}

BackgroundJob::~BackgroundJob() {
    if (!thread_.joinable()) return;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !running_; });
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void BackgroundJob::start() {
#ifndef __EMSCRIPTEN__
    if (!thread_.joinable()) thread_ = std::thread(&BackgroundJob::serve, this);
#endif
    // A page without cross-origin isolation has no threads: every run is done by begin.
}

void BackgroundJob::begin() {
    if (!thread_.joinable()) {
        work_();
        return;
    }
    {
        std::unique_lock lock(mutex_);
        // A second begin waits here for the earlier run, so no run is merged or lost.
        changed_.wait(lock, [this] { return !running_; });
        running_ = true;
    }
    changed_.notify_all();
}

void BackgroundJob::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !running_; });
}

void BackgroundJob::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return running_ || stopping_; });
        if (!running_) return;   // stopping, with no run begun
        // Unlocked during the work, so that other threads can take the mutex meanwhile.
        lock.unlock();
        work_();
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}
