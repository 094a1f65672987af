/*
 * Counts the processors in the process affinity mask and passes the number on through the
 * environment, where a value already set wins.
 */
#include "platform/system/raster_threads.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace display {

int processorsAllowed() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int count = 0;
        // Each round clears the lowest set bit: 1011 becomes 1010, 1000, then 0, which counts 3.
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
    const unsigned int cores = std::thread::hardware_concurrency();
    return cores > 0 ? int(cores) : 1;
}

void followAffinityForRasterThreads() {
    if (std::getenv("LP_NUM_THREADS") != nullptr) return;
    _putenv_s("LP_NUM_THREADS", std::to_string(processorsAllowed()).c_str());
}

}  // namespace display
