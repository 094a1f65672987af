/*
 * Turns per-frame wall times into benchmark figures and then into printable text. Frames are
 * grouped into windows of show time, once by one second and once by ten, and each window's rate is
 * its frame count over the wall time those frames took. Sorting the rates slowest first yields the
 * worst, the median and the slowest spans.
 */
#include "capture/benchmark_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

// Frames per second of each window of show time, in show-time order.
std::vector<SpanRate> windowRates(const std::vector<FrameTiming>& frames, double length) {
    std::map<long long, std::pair<long long, double>> windows;   // index -> frames, wall seconds
    for (const FrameTiming& frame : frames) {
        // Floor picks the window: with length 10, show time 12.3 gives index 1, the span 10-20. A
        // window no frame falls into gets no entry, so it never counts as a rate of zero.
        auto& window = windows[(long long)std::floor(frame.showTime / length)];
        window.first += 1;
        window.second += frame.seconds;
    }
    std::vector<SpanRate> rates;
    for (const auto& [index, window] : windows) {
        // Dividing by wall time, not by the window's length, keeps a partly covered window
        // comparable with full ones.
        const double rate = window.second > 0.0 ? window.first / window.second : 0.0;
        rates.push_back(SpanRate{index * length, (index + 1) * length, rate});
    }
    return rates;
}

}  // namespace

BenchmarkFigures summariseFrames(const std::vector<FrameTiming>& frames, int slowestSpanCount) {
    BenchmarkFigures figures;
    figures.frames = (long long)frames.size();
    for (const FrameTiming& frame : frames) figures.seconds += frame.seconds;
    // Without frames there are no windows, and front() below needs at least one.
    if (frames.empty()) return figures;
    figures.framesPerSecond = figures.seconds > 0.0 ? figures.frames / figures.seconds : 0.0;

    std::vector<SpanRate> seconds = windowRates(frames, 1.0);
    std::sort(seconds.begin(), seconds.end(),
              [](const SpanRate& a, const SpanRate& b) { return a.framesPerSecond < b.framesPerSecond; });
    figures.worstSecond = seconds.front();
    const size_t middle = seconds.size() / 2;
    // An even count averages the middle two: rates 50, 60, 70, 90 give 65.
    figures.medianSecond = seconds.size() % 2 == 1
                               ? seconds[middle].framesPerSecond
                               : 0.5 * (seconds[middle - 1].framesPerSecond + seconds[middle].framesPerSecond);

    std::vector<SpanRate> spans = windowRates(frames, 10.0);
    // Stable, so spans of equal rate stay in show-time order.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const SpanRate& a, const SpanRate& b) { return a.framesPerSecond < b.framesPerSecond; });
    // A negative count keeps no spans, and a count above the number of spans keeps them all.
    spans.resize(std::min(spans.size(), size_t(std::max(0, slowestSpanCount))));
    figures.slowestSpans = spans;
    return figures;
}

std::string benchmarkText(const BenchmarkFigures& figures, const std::string& renderer, int threads) {
    char line[200];
    std::string text;
    std::snprintf(line, sizeof line, "renderer: %s, %d threads\n", renderer.c_str(), threads);
    text += line;
    std::snprintf(line, sizeof line, "frames: %lld in %.2f s: %.2f frames/s\n", figures.frames, figures.seconds,
                  figures.framesPerSecond);
    text += line;
    std::snprintf(line, sizeof line, "1-second windows: median %.2f frames/s, worst %.2f frames/s (%.0f-%.0f s)\n",
                  figures.medianSecond, figures.worstSecond.framesPerSecond, figures.worstSecond.from,
                  figures.worstSecond.to);
    text += line;
    text += "slowest 10-second spans:";
    for (const SpanRate& span : figures.slowestSpans) {
        std::snprintf(line, sizeof line, " %.0f-%.0f s %.2f frames/s;", span.from, span.to, span.framesPerSecond);
        text += line;
    }
    // Drops the separator after the last span; with no spans the text ends in a colon, which
    // stays.
    if (!text.empty() && text.back() == ';') text.pop_back();
    text += "\n";
    return text;
}
