#pragma once
// The show's one random generator: a 32-bit linear congruential generator starting from state 1.
// Blocks reseed it with fixed numbers every frame so that their random shapes repeat exactly.

constexpr int randomDrawMax = 32767;

// Advances the state (state * 214013 + 2531011, modulo 2^32) and returns bits 16 to 30 of it.
int randomDraw();

// One draw scaled to [0, 1]: randomDraw() / 32767.
double randomUnit();

// Sets the state; the next draw follows from this number.
void seedRandom(unsigned int seed);

// The current state, for tests and diagnostics.
unsigned int randomState();
