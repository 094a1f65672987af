#pragma once
// The two clocks the frame driver reads: the precision timer of real-time runs and the fixed
// frame step of captures.

#include <cstdint>

// Seconds from the performance counter, accumulated since the last reset.
struct PrecisionTimer {
    std::uint64_t lastCount = 0;
    double accumulated = 0.0;

    void reset();
    double read();
    // One reading at this counter value: adds the counts since the last reading.
    double readAt(std::uint64_t count, std::uint64_t frequency);
};

// Every frame step is exactly 1 / fps, the first one included, so frame k of a span starts
// at origin + k / fps without rounding drift.
struct FixedStepClock {
    int fps = 60;
    double origin = 0.0;     // show time the frame count starts from
    long long steps = 0;     // frames since origin

    double step() const { return 1.0 / fps; }
    // The show time of the next frame.
    double advance() { return origin + double(++steps) / fps; }
    // Counts on from a show time set by a part jump.
    void rebase(double time) {
        origin = time;
        steps = 0;
    }
};
