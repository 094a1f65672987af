#include "runtime/frame_clock.h"

#include "platform/display/counter.h"

void PrecisionTimer::reset() {
    accumulated = 0.0;
    lastCount = display::performanceCounter();
}

double PrecisionTimer::read() { return readAt(display::performanceCounter(), display::performanceFrequency()); }

double PrecisionTimer::readAt(std::uint64_t count, std::uint64_t frequency) {
    // The difference in 64-bit integers, so that a large counter loses no resolution.
    const std::int64_t counts = std::int64_t(count - lastCount);
    accumulated += double((long double)counts / (long double)frequency);
    lastCount = count;
    return accumulated;
}
