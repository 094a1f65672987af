#pragma once
// The frame-rate log: one sample per tenth of a second of show time, written at teardown.

#include <fstream>
#include <vector>

struct TimingSample {
    double time = 0.0;   // show time of the frame that last wrote the record
    double rate = 0.0;   // frames per second of that frame
    int tag = 0;
};

struct TimingLog {
    std::ofstream stream;
    std::vector<TimingSample> samples;
    bool open = false;
};

// The process-wide log of the show's frames.
TimingLog& timingLog();

// Opens the log file and lays out trunc(duration x 10) samples. Never reports a failure:
// an unwritable path just drops everything written later.
void openTimingLog(TimingLog& log, const char* path, double duration);

// Stores the frame's rate in the sample of its tenth of a second; past the duration, ignored.
void recordTimingSample(TimingLog& log, double rate, double time, int tag);

// Smooths the rates, writes the file, closes it and frees the samples. Without an open log,
// nothing happens.
void writeTimingLog(TimingLog& log);
