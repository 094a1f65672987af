/*
 * Adds up, per ten-second span of show time, how long named scopes take to submit their work and
 * how long the driver then needs to finish it. beginFrame closes the previous frame and picks the
 * span; each Scope built after it pushes an entry on a fixed stack and, when destroyed, books its
 * times to that span. tables turns the sums into text, averaged over the frames of each span. All
 * of it lives in unlocked file-level state, so the calls belong on one thread, the one that owns
 * the GL context.
 */
#include "toolkit/frame_profile.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace profile {
namespace {

constexpr int maxItems = 64;
constexpr int maxSpans = 32;
constexpr double spanLength = 10.0;
constexpr int maxDepth = 16;

using Clock = std::chrono::steady_clock;

struct Figures {
    double submitSeconds = 0.0;
    double driverSeconds = 0.0;
    long long entries = 0;
};

struct SpanFigures {
    long long frames = 0;
    double frameSeconds = 0.0;
    Figures items[maxItems];
};

struct OpenScope {
    int item = -1;
    Clock::time_point start;
    double innerSeconds = 0.0;   // wall time of the scopes inside it, waits included
};

// While this is false, beginFrame and Scope return before touching GL or the clock.
bool recording = false;
// Only the pointers are kept, so a name must outlive the last call to tables; string literals do.
const char* names[maxItems] = {};
int itemCount = 0;
SpanFigures spans[maxSpans];
// Stays -1 until the first beginFrame, and scopes opened before that record nothing.
int currentSpan = -1;
Clock::time_point frameStart;
OpenScope stack[maxDepth];
int depth = 0;

double secondsBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

int itemFor(const char* name) {
    for (int i = 0; i < itemCount; ++i) {
        // The pointer test is a shortcut for a literal seen before; equal text at another address
        // still finds the same item.
        if (names[i] == name || std::strcmp(names[i], name) == 0) return i;
    }
    if (itemCount == maxItems) return -1;
    names[itemCount] = name;
    return itemCount++;
}

}  // namespace

void enable() { recording = true; }
bool enabled() { return recording; }

void beginFrame(double showTime) {
    if (!recording) return;
    glFinish();
    const Clock::time_point now = Clock::now();
    if (currentSpan >= 0) {
        // The frame that just ended counts towards the span it began in, so this runs before
        // currentSpan moves on.
        spans[currentSpan].frames += 1;
        spans[currentSpan].frameSeconds += secondsBetween(frameStart, now);
    }
    frameStart = now;
    // A show time of 47 gives span 4; negative times fall into span 0 and times from 320 up into
    // span 31.
    currentSpan = std::clamp(int(std::floor(showTime / spanLength)), 0, maxSpans - 1);
}

Scope::Scope(const char* name) {
    // A scope turned away here keeps item_ at -1, which tells the destructor that there is no
    // stack entry to pop.
    if (!recording || currentSpan < 0 || depth == maxDepth) return;
    item_ = itemFor(name);
    if (item_ < 0) return;
    glFinish();
    stack[depth++] = OpenScope{item_, Clock::now(), 0.0};
}

Scope::~Scope() {
    if (item_ < 0) return;
    const Clock::time_point submitted = Clock::now();
    glFinish();
    const Clock::time_point finished = Clock::now();
    const OpenScope open = stack[--depth];
    Figures& figures = spans[currentSpan].items[item_];
    // If 10 ms pass before the outer scope's closing wait and an inner scope took 4 of them, the
    // outer one is charged 6.
    figures.submitSeconds += std::max(0.0, secondsBetween(open.start, submitted) - open.innerSeconds);
    figures.driverSeconds += secondsBetween(submitted, finished);
    figures.entries += 1;
    if (depth > 0) stack[depth - 1].innerSeconds += secondsBetween(open.start, finished);
}

std::string tables() {
    std::string text;
    char line[256];
    for (int span = 0; span < maxSpans; ++span) {
        const SpanFigures& figures = spans[span];
        // Skipping spans without frames also keeps the averages below from dividing by zero.
        if (figures.frames == 0) continue;
        const double frames = double(figures.frames);
        std::snprintf(line, sizeof line, "\nprofile %.0f-%.0f s: %lld frames, %.2f ms a frame (%.1f frames/s)\n",
                      span * spanLength, (span + 1) * spanLength, figures.frames,
                      1000.0 * figures.frameSeconds / frames, frames / figures.frameSeconds);
        text += line;
        std::snprintf(line, sizeof line, "  %-28s %10s %10s %10s\n", "ms a frame", "submit", "driver", "total");
        text += line;
        double accounted = 0.0;
        for (int i = 0; i < itemCount; ++i) {
            const Figures& item = figures.items[i];
            if (item.entries == 0) continue;
            const double submit = 1000.0 * item.submitSeconds / frames;
            const double driver = 1000.0 * item.driverSeconds / frames;
            accounted += submit + driver;
            std::snprintf(line, sizeof line, "  %-28s %10.2f %10.2f %10.2f\n", names[i], submit, driver,
                          submit + driver);
            text += line;
        }
        std::snprintf(line, sizeof line, "  %-28s %32.2f\n", "(outside the scopes)",
                      1000.0 * figures.frameSeconds / frames - accounted);
        text += line;
    }
    return text;
}

}  // namespace profile
