/*
 * Formats the progress bar and keeps the figures behind it, drawing on stderr. start resets the
 * count and the clock, frameDone adds a frame and redraws on a terminal, and finish prints a
 * closing line once for each start. Redraws are throttled by wall time measured on the steady
 * clock.
 */
#include "capture/capture_progress.h"

#include <algorithm>
#include <cmath>

#include "platform/system/process.h"

namespace {

// Redrawing more often than this only costs time.
constexpr double redrawInterval = 0.1;

// Rounds to whole seconds, with negative input shown as zero: 65 gives "1:05", 3725 gives
// "1:02:05".
std::string clockText(double seconds) {
    const long long whole = (long long)std::max(0.0, std::round(seconds));
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

}  // namespace

std::string progressLine(const ProgressFigures& figures, int barWidth) {
    const double fraction =
        figures.total > 0 ? std::clamp(double(figures.done) / double(figures.total), 0.0, 1.0) : 0.0;
    // Truncated, so the last cell fills only when done reaches total: 612 of 1200 at width 24 is
    // 12.24, hence 12 marks.
    const int filled = int(fraction * barWidth);
    std::string line = "[" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "]";
    const double rate = figures.elapsed > 0.0 ? figures.done / figures.elapsed : 0.0;
    char text[160];
    std::snprintf(text, sizeof text, " %lld/%lld frames  show %.1f s  %.1f frames/s", figures.done, figures.total,
                  figures.showTime, rate);
    line += text;
    // Without a rate there is nothing to divide by, and a count beyond the total has no time left
    // to show.
    if (rate > 0.0 && figures.total >= figures.done) {
        line += "  " + clockText(double(figures.total - figures.done) / rate) + " left";
    }
    return line;
}

void CaptureProgress::start(long long totalFrames) {
    figures_ = ProgressFigures{};
    figures_.total = totalFrames;
    startTime_ = std::chrono::steady_clock::now();
    terminal_ = os::stderrIsTerminal();
    lastDrawn_ = -1.0;
    started_ = true;
}

double CaptureProgress::secondsSinceStart() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime_).count();
}

void CaptureProgress::frameDone(double showTime) {
    figures_.done += 1;
    figures_.showTime = showTime;
    if (!terminal_) return;
    const double now = secondsSinceStart();
    // The negative start value lets the first frame draw at once, and the last frame skips the
    // throttle so that the bar ends at the full count.
    if (lastDrawn_ >= 0.0 && now - lastDrawn_ < redrawInterval && figures_.done != figures_.total) return;
    lastDrawn_ = now;
    figures_.elapsed = now;
    // The carriage return goes back to the line's start, and the escape sequence erases what a
    // longer earlier line left behind.
    std::fprintf(stderr, "\r%s\033[K", progressLine(figures_).c_str());
    std::fflush(stderr);
}

void CaptureProgress::finish(long long frames, const std::string& what) {
    if (!started_) return;
    started_ = false;
    const double elapsed = secondsSinceStart();
    if (terminal_) std::fprintf(stderr, "\r\033[K");
    std::fprintf(stderr, "zenthar: %lld frames %s in %.1f s (%.1f frames/s)\n", frames, what.c_str(), elapsed,
                 elapsed > 0.0 ? frames / elapsed : 0.0);
}
