// The SSE2 widening loops: four source pixels a step, into two, three or four
// registers of the widened line. Every x86-64 processor has SSE2.

#include <emmintrin.h>

#include "draw/widen_kernels.h"

namespace pizzadrop::draw {
namespace {

constexpr int kStep = 4;  // source pixels in one 128-bit register

inline __m128i load4(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store4(std::uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Four source pixels p0..p3 as 4 × Factor widened pixels.
template <int Factor>
inline void widenStep(__m128i v, std::uint32_t* t) {
    if constexpr (Factor == 2) {
        store4(t, _mm_unpacklo_epi32(v, v));      // p0 p0 p1 p1
        store4(t + 4, _mm_unpackhi_epi32(v, v));  // p2 p2 p3 p3
    } else if constexpr (Factor == 3) {
        store4(t, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));      // p0 p0 p0 p1
        store4(t + 4, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));  // p1 p1 p2 p2
        store4(t + 8, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));  // p2 p3 p3 p3
    } else {
        static_assert(Factor == 4);
        store4(t, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
        store4(t + 4, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
        store4(t + 8, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
        store4(t + 12, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
    }
}

// Whole steps; a line that does not end on one ends with a step that
// overlaps the one before it, and writes the same pixels there again.
template <int Factor>
void widenSteps(const std::uint32_t* s, int width, std::uint32_t* t) {
    if (width < kStep) {
        widenLineReference(s, width, Factor, t);
        return;
    }
    int i = 0;
    for (; i + kStep <= width; i += kStep) widenStep<Factor>(load4(s + i), t + i * Factor);
    if (i < width) widenStep<Factor>(load4(s + width - kStep), t + (width - kStep) * Factor);
}

void widenSse2(const std::uint32_t* s, int width, int factor, std::uint32_t* t) {
    switch (factor) {
        case 2: widenSteps<2>(s, width, t); break;
        case 3: widenSteps<3>(s, width, t); break;
        case 4: widenSteps<4>(s, width, t); break;
        default: widenLineReference(s, width, factor, t); break;
    }
}

bool always() { return true; }

}  // namespace

const WidenKernels kSse2Widen{"sse2", widenSse2, always};

}  // namespace pizzadrop::draw
