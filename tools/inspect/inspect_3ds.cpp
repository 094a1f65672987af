#include <cstdio>

#include "inspect.h"

int inspect3ds(int, char**) {
    std::fprintf(stderr, "zenthar-inspect: '3ds' is not available in this build\n");
    return 2;
}
