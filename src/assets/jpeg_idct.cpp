/*
 * Turns a block of 64 quantised coefficients into 8-bit samples: multiply by the table, bias the
 * DC term, run the 8-point pass over columns and then rows, shift down by 5, add 128 and clamp.
 * The scalar and SSE2 forms take the same 16-bit steps in the same order, so a change to the
 * arithmetic of one has to be made in the other too. Builds without SSE2 route inverseDct to the
 * scalar form.
 */
#include "assets/jpeg_idct.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Constants scaled by 16384; a product is the high 16 bits of (x * 4) * c, which keeps the
// value's scale and maps onto one vector multiply.
constexpr int16_t fixSqrt2 = 23170;           // 1.414214
// At this scale a signed 16-bit constant ends just below 2.0, so no factor may reach that; 30273 /
// 16384 is about 1.8477.
constexpr int16_t fix1_847759 = 30273;
constexpr int16_t fixMinus0_765367 = -12540;
constexpr int16_t fixMinus1_847759 = -30353;  // the odd part's negative product

// Half of the final 1 / 32, added to the DC term so that the last shift rounds.
constexpr int16_t roundingBias = 16;

namespace {

// Every step wraps to 16 bits, exactly as the vector lanes do.
inline int16_t add16(int a, int b) { return static_cast<int16_t>(a + b); }
inline int16_t sub16(int a, int b) { return static_cast<int16_t>(a - b); }
// x must lie in -8192..8191, or x * 4 wraps before the multiply. The shift rounds down, not toward
// zero: 100 times fixSqrt2 gives 400 * 23170 >> 16 = 141, while -100 gives -142.
inline int16_t mul16(int16_t x, int16_t c) {
    const int16_t x4 = static_cast<int16_t>(x * 4);
    return static_cast<int16_t>((x4 * c) >> 16);
}

// One 8-point pass over v[0], v[stride], ... v[7 * stride].
void idctPass(int16_t* v, int stride) {
    // All eight inputs are copied first because the results overwrite the same slots.
    const int16_t in0 = v[0], in1 = v[stride], in2 = v[2 * stride], in3 = v[3 * stride];
    const int16_t in4 = v[4 * stride], in5 = v[5 * stride], in6 = v[6 * stride], in7 = v[7 * stride];

    // Even part.
    const int16_t e10 = add16(in0, in4);
    const int16_t e11 = sub16(in0, in4);
    const int16_t e13 = add16(in2, in6);
    const int16_t e12 = sub16(mul16(sub16(in2, in6), fixSqrt2), e13);
    const int16_t t0 = add16(e10, e13);
    const int16_t t3 = sub16(e10, e13);
    const int16_t t1 = add16(e11, e12);
    const int16_t t2 = sub16(e11, e12);

    // Odd part.
    const int16_t z13 = add16(in5, in3);
    const int16_t z10 = sub16(in5, in3);
    const int16_t z11 = add16(in1, in7);
    const int16_t z12 = sub16(in1, in7);
    const int16_t t7 = add16(z11, z13);
    const int16_t o11 = mul16(sub16(z11, z13), fixSqrt2);
    // The factorisation's usual 1.082392 and 2.613126 are merged with its shared 1.847759 product:
    // 1.082392 - 1.847759 and 1.847759 - 2.613126 both give -0.765367. This costs one more
    // multiply but avoids a constant above 2.
    const int16_t o10 = add16(mul16(z12, fixMinus0_765367), mul16(z10, fixMinus1_847759));
    const int16_t o12 = add16(mul16(z10, fixMinus0_765367), mul16(z12, fix1_847759));
    const int16_t t6 = sub16(o12, t7);
    const int16_t t5 = sub16(o11, t6);
    const int16_t t4 = add16(o10, t5);

    v[0] = add16(t0, t7);
    v[7 * stride] = sub16(t0, t7);
    v[stride] = add16(t1, t6);
    v[6 * stride] = sub16(t1, t6);
    v[2 * stride] = add16(t2, t5);
    v[5 * stride] = sub16(t2, t5);
    // Here the sum goes to the later slot and the difference to the earlier one, unlike the three
    // pairs above.
    v[4 * stride] = add16(t3, t4);
    v[3 * stride] = sub16(t3, t4);
}

inline uint8_t toSample(int16_t r) {
    return static_cast<uint8_t>(std::clamp((r >> 5) + 128, 0, 255));
}

}  // namespace

void inverseDctPortable(const int16_t* coefficients, const int16_t* quant, uint8_t* samples) {
    int16_t work[64];
    for (int i = 0; i < 64; ++i)
        work[i] = static_cast<int16_t>(coefficients[i] * quant[i]);
    // Added after dequantising so that quant does not scale it. A lone DC term passes unchanged to
    // all 64 outputs, so one addition rounds them all: a product of 112 becomes 128, 128 >> 5 is
    // 4, and the sample is 132 instead of 131.
    work[0] = add16(work[0], roundingBias);
    // Products are rounded down inside each pass, so doing rows first could change low bits and
    // break the match with the vector form.
    for (int column = 0; column < 8; ++column)
        idctPass(work + column, 8);
    for (int row = 0; row < 8; ++row)
        idctPass(work + row * 8, 1);
    for (int i = 0; i < 64; ++i)
        samples[i] = toSample(work[i]);
}

#if defined(__SSE2__)

namespace {

// mulhi keeps the high half of the signed 32-bit product, so it rounds down as mul16 does, and the
// left shift wraps the same way.
inline __m128i mulVec(__m128i x, __m128i c) {
    return _mm_mulhi_epi16(_mm_slli_epi16(x, 2), c);
}

// The pass of idctPass on eight lanes at once: v[k] holds input k of every lane.
inline void idctPassVec(__m128i* v) {
    const __m128i cSqrt2 = _mm_set1_epi16(fixSqrt2);
    const __m128i c1_847759 = _mm_set1_epi16(fix1_847759);
    const __m128i cMinus0_765367 = _mm_set1_epi16(fixMinus0_765367);
    const __m128i cMinus1_847759 = _mm_set1_epi16(fixMinus1_847759);

    const __m128i e10 = _mm_add_epi16(v[0], v[4]);
    const __m128i e11 = _mm_sub_epi16(v[0], v[4]);
    const __m128i e13 = _mm_add_epi16(v[2], v[6]);
    const __m128i e12 = _mm_sub_epi16(mulVec(_mm_sub_epi16(v[2], v[6]), cSqrt2), e13);
    const __m128i t0 = _mm_add_epi16(e10, e13);
    const __m128i t3 = _mm_sub_epi16(e10, e13);
    const __m128i t1 = _mm_add_epi16(e11, e12);
    const __m128i t2 = _mm_sub_epi16(e11, e12);

    const __m128i z13 = _mm_add_epi16(v[5], v[3]);
    const __m128i z10 = _mm_sub_epi16(v[5], v[3]);
    const __m128i z11 = _mm_add_epi16(v[1], v[7]);
    const __m128i z12 = _mm_sub_epi16(v[1], v[7]);
    const __m128i t7 = _mm_add_epi16(z11, z13);
    const __m128i o11 = mulVec(_mm_sub_epi16(z11, z13), cSqrt2);
    const __m128i o10 = _mm_add_epi16(mulVec(z12, cMinus0_765367), mulVec(z10, cMinus1_847759));
    const __m128i o12 = _mm_add_epi16(mulVec(z10, cMinus0_765367), mulVec(z12, c1_847759));
    const __m128i t6 = _mm_sub_epi16(o12, t7);
    const __m128i t5 = _mm_sub_epi16(o11, t6);
    const __m128i t4 = _mm_add_epi16(o10, t5);

    v[0] = _mm_add_epi16(t0, t7);
    v[7] = _mm_sub_epi16(t0, t7);
    v[1] = _mm_add_epi16(t1, t6);
    v[6] = _mm_sub_epi16(t1, t6);
    v[2] = _mm_add_epi16(t2, t5);
    v[5] = _mm_sub_epi16(t2, t5);
    v[4] = _mm_add_epi16(t3, t4);
    v[3] = _mm_sub_epi16(t3, t4);
}

// Interleaves 16-, 32- and then 64-bit units: a0 starts with element 0 of rows 0 and 1, b0 with
// that of rows 0 to 3, and v[0] ends as the whole of column 0.
inline void transpose8x8(__m128i* v) {
    const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]);
    const __m128i a1 = _mm_unpackhi_epi16(v[0], v[1]);
    const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]);
    const __m128i a3 = _mm_unpackhi_epi16(v[2], v[3]);
    const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]);
    const __m128i a5 = _mm_unpackhi_epi16(v[4], v[5]);
    const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]);
    const __m128i a7 = _mm_unpackhi_epi16(v[6], v[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
    const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
    const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
    const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
    const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
    v[0] = _mm_unpacklo_epi64(b0, b4);
    v[1] = _mm_unpackhi_epi64(b0, b4);
    v[2] = _mm_unpacklo_epi64(b1, b5);
    v[3] = _mm_unpackhi_epi64(b1, b5);
    v[4] = _mm_unpacklo_epi64(b2, b6);
    v[5] = _mm_unpackhi_epi64(b2, b6);
    v[6] = _mm_unpacklo_epi64(b3, b7);
    v[7] = _mm_unpackhi_epi64(b3, b7);
}

}  // namespace

void inverseDct(const int16_t* coefficients, const int16_t* quant, uint8_t* samples) {
    __m128i v[8];
    for (int row = 0; row < 8; ++row) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + row * 8));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(quant + row * 8));
        // Keeps the low 16 bits of each product, the same wrap as the scalar cast.
        v[row] = _mm_mullo_epi16(c, q);
    }
    v[0] = _mm_add_epi16(v[0], _mm_setr_epi16(roundingBias, 0, 0, 0, 0, 0, 0, 0));

    idctPassVec(v);     // columns: lane j is column j
    transpose8x8(v);
    idctPassVec(v);     // rows
    // Puts each image row back into its own register, as the store below expects.
    transpose8x8(v);

    const __m128i mid = _mm_set1_epi16(128);
    for (int row = 0; row < 8; row += 2) {
        const __m128i r0 = _mm_add_epi16(_mm_srai_epi16(v[row], 5), mid);
        const __m128i r1 = _mm_add_epi16(_mm_srai_epi16(v[row + 1], 5), mid);
        // The shifted lanes lie in -1024..1023, so adding 128 cannot wrap. This clamps to 0..255
        // and packs two rows into 16 bytes, hence the loop's step of 2.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + row * 8), _mm_packus_epi16(r0, r1));
    }
}

#else

void inverseDct(const int16_t* coefficients, const int16_t* quant, uint8_t* samples) {
    inverseDctPortable(coefficients, quant, samples);
}

#endif
