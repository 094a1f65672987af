/*
 * Turns the process's affinity mask into an environment variable, falling back on the hardware's
 * thread count where no mask can be read.
 */
#include "platform/system/raster_threads.h"

#include <sched.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace display {

int processorsAllowed() {
#ifndef __EMSCRIPTEN__   // a page has no affinity mask
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int count = CPU_COUNT(&mask);
        if (count > 0) return count;
    }
#endif
    const unsigned int cores = std::thread::hardware_concurrency();
    // hardware_concurrency() returns 0 when it cannot tell, hence the floor of 1.
    return cores > 0 ? int(cores) : 1;
}

void followAffinityForRasterThreads() {
    if (std::getenv("LP_NUM_THREADS") != nullptr) return;
    setenv("LP_NUM_THREADS", std::to_string(processorsAllowed()).c_str(), 0);
}

}  // namespace display
