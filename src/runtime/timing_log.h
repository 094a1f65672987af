#pragma once
// The frame-rate log: one sample per tenth of a second of show time, written at teardown.

#include <string>
#include <vector>

struct TimingSample {
    double time = 0.0;   // show time of the frame that last wrote the record
    double rate = 0.0;   // frames per second of that frame
    int tag = 0;
};

struct TimingLog {
    std::string path;
    std::vector<TimingSample> samples;
    bool open = false;
};

// Lays out trunc(duration x 10) samples for the log at path. Nothing is written before the
// end, so a run that is killed leaves no log, not an empty one.
void openTimingLog(TimingLog& log, const char* path, double duration);

// Stores the frame's rate in the sample of its tenth of a second; past the duration, ignored.
void recordTimingSample(TimingLog& log, double rate, double time, int tag);

// Smooths the rates, writes the file whole (under a temporary name beside it, renamed into
// place) and frees the samples. False with the file and the system's reason when it could not
// be written; the temporary file is then gone. Without an open log, nothing happens (true).
bool writeTimingLog(TimingLog& log, std::string& problem);
