/*
 * Steps one file-wide 32-bit state, so equal seeds repeat equal draws; from state 1 the first is
 * 41.
 */
#include "toolkit/random.h"

namespace {
unsigned int state = 1;
}

int randomDraw() {
    state = state * 214013u + 2531011u;   // unsigned arithmetic wraps modulo 2^32
    return static_cast<int>((state >> 16) & 0x7fffu);
}

double randomUnit() { return randomDraw() / static_cast<double>(randomDrawMax); }

void seedRandom(unsigned int seed) { state = seed; }

unsigned int randomState() { return state; }
