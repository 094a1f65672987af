#pragma once
// The progress bar of a capture on stderr: frames done and total, show time, frames per second
// and time left. When stderr is not a terminal only the final summary line is written.

#include <chrono>
#include <cstdio>
#include <string>

struct ProgressFigures {
    long long done = 0;
    long long total = 0;
    double showTime = 0.0;
    double elapsed = 0.0;   // wall seconds since the capture began
};

// One line of the bar, without line ending, for example
// "[########------------]  612/1200 frames  show 70.2 s  24.3 frames/s  0:24 left".
std::string progressLine(const ProgressFigures& figures, int barWidth = 24);

class CaptureProgress {
public:
    void start(long long totalFrames);
    void frameDone(double showTime);
    // The summary line: how many frames were done (written, not only drawn), where they went
    // and how fast.
    void finish(long long frames, const std::string& what);

    long long done() const { return figures_.done; }

private:
    double secondsSinceStart() const;

    ProgressFigures figures_;
    std::chrono::steady_clock::time_point startTime_;
    double lastDrawn_ = -1.0;
    bool terminal_ = false;
    bool started_ = false;
};
