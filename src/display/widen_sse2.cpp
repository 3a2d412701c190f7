// The SSE2 widening loops: four source pixels a step, into two, three or four
// registers of the widened line. Every x86-64 processor has SSE2.

#include <emmintrin.h>

#include "display/widen_kernels.h"

namespace pizzadrop::display {
namespace {

constexpr int kStep = 4;  // source pixels in one 128-bit register

inline __m128i load4(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store4(std::uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Four source pixels p0..p3 from s as 4 × Factor widened pixels at t.
template <int Factor>
inline void widenStep(const std::uint32_t* s, std::uint32_t* t) {
    const __m128i v = load4(s);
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

bool always() { return true; }

}  // namespace

const WidenKernels kSse2Widen{
    "sse2", kStep,
    {wholeSteps<kStep, 2, widenStep<2>>, wholeSteps<kStep, 3, widenStep<3>>, wholeSteps<kStep, 4, widenStep<4>>},
    always};

}  // namespace pizzadrop::display
