#pragma once
// The frame-rate log: one sample per tenth of a second of show time, written at teardown.

struct RenderContext;

struct TimingSample {
    double time = 0.0;   // show time of the frame that last wrote the record
    double rate = 0.0;   // frames per second of that frame
    int tag = 0;
};

// Opens the log file and lays out trunc(duration x 10) samples. Never reports a failure:
// an unwritable path just drops everything written later.
void openTimingLog(RenderContext& context, const char* path, double duration);

// Stores the frame's rate in the sample of its tenth of a second; past the duration, ignored.
void recordTimingSample(RenderContext& context, double rate, double time, int tag);

// Smooths the rates, writes the file, closes it and frees the samples. Without an open log,
// nothing happens.
void writeTimingLog(RenderContext& context);
