#pragma once
// The frame-rate log: one sample per tenth of a second of show time, written at teardown.

struct RenderContext;

struct TimingSample {
    double time = 0.0;   // show time of the frame that last wrote the record
    double rate = 0.0;   // frames per second of that frame
    int tag = 0;
};
