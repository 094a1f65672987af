#include <cstdio>

#include "inspect.h"

int inspectJpeg(int, char**) {
    std::fprintf(stderr, "zenthar-inspect: 'jpeg' is not available in this build\n");
    return 2;
}
