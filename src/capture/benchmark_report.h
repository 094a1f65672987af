#pragma once
// The figures of a benchmark run: how fast frames were drawn, overall, per second of show time
// and over the slowest ten-second spans of the show.

#include <string>
#include <vector>

struct FrameTiming {
    double showTime = 0.0;
    double seconds = 0.0;   // wall time the frame took
};

struct SpanRate {
    double from = 0.0;   // show seconds
    double to = 0.0;
    double framesPerSecond = 0.0;
};

struct BenchmarkFigures {
    long long frames = 0;
    double seconds = 0.0;
    double framesPerSecond = 0.0;
    double medianSecond = 0.0;   // frames per second of the median 1-second window
    SpanRate worstSecond;
    std::vector<SpanRate> slowestSpans;   // the slowest 10-second spans, slowest first
};

// Windows are whole seconds (and whole ten seconds) of show time; a frame counts in the window
// its show time falls into.
BenchmarkFigures summariseFrames(const std::vector<FrameTiming>& frames, int slowestSpanCount = 3);

std::string benchmarkText(const BenchmarkFigures& figures, const std::string& renderer, int threads);
