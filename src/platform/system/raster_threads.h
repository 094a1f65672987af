#pragma once
// The software rasteriser's thread count. Left to itself it starts one thread per processor
// of the machine, even when the show may only run on some of them (taskset, containers), and
// the extra threads then compete for the same cores.

namespace display {

// The number of processors this process may run on (its affinity mask), at least 1.
int processorsAllowed();

// Sets LP_NUM_THREADS to processorsAllowed() unless the user set it. Must run before the GL
// driver is loaded, which reads it once.
void followAffinityForRasterThreads();

}  // namespace display
