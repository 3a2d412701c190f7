// The SSE2 pixel loops: four pixels a step. Every x86-64 processor has SSE2,
// so this set needs no check before it runs.

#include <emmintrin.h>

#include "draw/kernel_sets.h"
#include "draw/pixel_rules.h"
#include "draw/vector_rows.h"

namespace pizzadrop::draw {
namespace {

// Four pixels to a 128-bit register and back.
struct Registers {
    static __m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static __m128i none() { return _mm_setzero_si128(); }
    static __m128i differ(__m128i acc, __m128i a, __m128i b) { return _mm_or_si128(acc, _mm_xor_si128(a, b)); }
    static bool any(__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF; }
};

// Per byte, d + floor((s − d) × w / 256), in 16-bit lanes: blue and red in
// the low byte of each lane, green and alpha shifted down into it. (s − d) × w
// can need 17 bits, but only the product's bits 8–15 reach the result byte
// and the low 16 bits of a product are exact, so a 16-bit multiply suffices.
// A mask pixel gets weight 0 and so comes out as d.
inline __m128i blend4(__m128i s, __m128i d, __m128i weight) {
    const __m128i colourBits = _mm_set1_epi32(static_cast<int>(kColourBits));
    const __m128i maskRgb = _mm_set1_epi32(static_cast<int>(kMaskRgb));
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i highBytes = _mm_set1_epi16(static_cast<short>(0xFF00));

    const __m128i isMask = _mm_cmpeq_epi32(_mm_and_si128(s, colourBits), maskRgb);
    const __m128i w = _mm_andnot_si128(isMask, weight);

    const __m128i dLow = _mm_and_si128(d, lowBytes);
    const __m128i pLow = _mm_mullo_epi16(_mm_sub_epi16(_mm_and_si128(s, lowBytes), dLow), w);
    const __m128i rLow = _mm_and_si128(_mm_add_epi16(_mm_srli_epi16(pLow, 8), dLow), lowBytes);

    const __m128i pHigh = _mm_mullo_epi16(_mm_sub_epi16(_mm_srli_epi16(s, 8), _mm_srli_epi16(d, 8)), w);
    const __m128i rHigh = _mm_and_si128(_mm_add_epi16(pHigh, _mm_and_si128(d, highBytes)), highBytes);
    return _mm_or_si128(rLow, rHigh);
}

inline __m128i transparent4(__m128i s, __m128i d) {
    const __m128i colourBits = _mm_set1_epi32(static_cast<int>(kColourBits));
    const __m128i maskRgb = _mm_set1_epi32(static_cast<int>(kMaskRgb));
    const __m128i colour = _mm_and_si128(s, colourBits);
    const __m128i isMask = _mm_cmpeq_epi32(colour, maskRgb);
    return _mm_or_si128(_mm_and_si128(isMask, d), _mm_andnot_si128(isMask, colour));
}

struct Blend4 {
    __m128i weight;
    __m128i operator()(__m128i s, __m128i d) const { return blend4(s, d, weight); }
};
struct Transparent4 {
    __m128i operator()(__m128i s, __m128i d) const { return transparent4(s, d); }
};

bool blendSse2(const Block& b, int opacity, bool tellChanges) {
    if (opacity == 0) return !tellChanges;
    const int w = opacity + 1;
    const Blend4 step{_mm_set1_epi16(static_cast<short>(w))};
    const auto pixel = [w](std::uint8_t* d, const std::uint8_t* s) { blendPixel(d, s, w); };
    return tellChanges ? eachRowOfFours<Registers, true>(b, step, pixel)
                       : eachRowOfFours<Registers, false>(b, step, pixel);
}

void transparentSse2(const Block& b) { eachRowOfFours<Registers, false>(b, Transparent4{}, transparentPixel); }

bool always() { return true; }

}  // namespace

const Kernels kSse2Kernels{"sse2", blendSse2, transparentSse2, always};

}  // namespace pizzadrop::draw
