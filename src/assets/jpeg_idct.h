#pragma once
// The decoder's inverse DCT: the scaled 8-point factorisation of Arai, Agui and Nakajima in
// 16-bit fixed point, columns first, then rows.

#include <cstdint>

// Dequantises one block (coefficients in natural order, quant prescaled by the decoder) and
// writes its 64 samples, row by row, saturated to 0..255.
void inverseDct(const int16_t* coefficients, const int16_t* quant, uint8_t* samples);

// The same arithmetic one lane at a time: the reference the vector form must match exactly.
void inverseDctPortable(const int16_t* coefficients, const int16_t* quant, uint8_t* samples);
