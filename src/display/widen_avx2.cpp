// The AVX2 widening loops: eight source pixels a step, spread over two,
// three or four registers of the widened line by one permute each. Only these
// functions carry the AVX2 target; the set runs only where the processor
// reports AVX2.

#include <immintrin.h>

#include "display/widen_kernels.h"

#define PD_AVX2 [[gnu::target("avx2")]]

namespace pizzadrop::display {
namespace {

constexpr int kStep = 8;  // source pixels in one 256-bit register

PD_AVX2 inline __m256i load8(const std::uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
PD_AVX2 inline void store8(std::uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Widened pixel 8k + l of a step is source pixel (8k + l) / Factor.
template <int Factor>
PD_AVX2 inline __m256i sources(int k) {
    const auto at = [k](int l) { return (kStep * k + l) / Factor; };
    return _mm256_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
}

template <int Factor>
struct Permutes {
    __m256i of[Factor];
};

template <int Factor>
PD_AVX2 inline Permutes<Factor> permutes() {
    Permutes<Factor> p;
    for (int k = 0; k < Factor; ++k) p.of[k] = sources<Factor>(k);
    return p;
}

template <int Factor>
PD_AVX2 inline void widenStep(__m256i v, const Permutes<Factor>& p, std::uint32_t* t) {
    for (int k = 0; k < Factor; ++k) store8(t + kStep * k, _mm256_permutevar8x32_epi32(v, p.of[k]));
}

// wholeSteps (widen_kernels.h) with the AVX2 target, so that the steps are
// inlined, and the permutes made once a line.
template <int Factor>
PD_AVX2 void widenSteps(const std::uint32_t* s, int width, std::uint32_t* t) {
    const Permutes<Factor> p = permutes<Factor>();
    int i = 0;
    for (; i + kStep <= width; i += kStep) widenStep<Factor>(load8(s + i), p, t + i * Factor);
    if (i < width) widenStep<Factor>(load8(s + width - kStep), p, t + (width - kStep) * Factor);
}

bool processorHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

}  // namespace

const WidenKernels kAvx2Widen{"avx2", kStep, {widenSteps<2>, widenSteps<3>, widenSteps<4>}, processorHasAvx2};

}  // namespace pizzadrop::display
