#include <cstdio>

#include "inspect.h"

int inspectSchedule(int, char**) {
    std::fprintf(stderr, "zenthar-inspect: 'schedule' is not available in this build\n");
    return 2;
}
