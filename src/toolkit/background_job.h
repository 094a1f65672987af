#pragma once
// One piece of work run again and again on a thread of its own while the caller goes on, one
// run at a time. The owner sets the run's inputs, begins it, does other work and finishes it
// (waits for it) before it reads the results or changes the inputs. The thread is made once, by
// start, so that a run makes no thread and allocates nothing; the work is given once, at
// construction.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class BackgroundJob {
public:
    explicit BackgroundJob(std::function<void()> work);
    ~BackgroundJob();   // waits for the run in progress
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Makes the thread; until it is made, begin runs the work on the caller's thread.
    void start();
    // Begins a run, after waiting for the one before when it is still going.
    void begin();
    // Waits until the run begun is done; returns at once when none is.
    void finish();

private:
    void serve();

    std::function<void()> work_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool running_ = false;    // a run is begun and not yet done
    bool stopping_ = false;
    std::thread thread_;
};
