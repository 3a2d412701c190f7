// The WebAssembly SIMD128 widening loops: four source pixels a step, into
// two, three or four vectors of the widened line by one shuffle each.

#include <wasm_simd128.h>

#include "display/widen_kernels.h"

namespace pizzadrop::display {
namespace {

constexpr int kStep = 4;  // source pixels in one 128-bit vector

inline v128_t load4(const std::uint32_t* p) { return wasm_v128_load(p); }
inline void store4(std::uint32_t* p, v128_t v) { wasm_v128_store(p, v); }

// Four source pixels p0..p3 from s as 4 × Factor widened pixels at t.
template <int Factor>
inline void widenStep(const std::uint32_t* s, std::uint32_t* t) {
    const v128_t v = load4(s);
    if constexpr (Factor == 2) {
        store4(t, wasm_i32x4_shuffle(v, v, 0, 0, 1, 1));
        store4(t + 4, wasm_i32x4_shuffle(v, v, 2, 2, 3, 3));
    } else if constexpr (Factor == 3) {
        store4(t, wasm_i32x4_shuffle(v, v, 0, 0, 0, 1));
        store4(t + 4, wasm_i32x4_shuffle(v, v, 1, 1, 2, 2));
        store4(t + 8, wasm_i32x4_shuffle(v, v, 2, 3, 3, 3));
    } else {
        static_assert(Factor == 4);
        store4(t, wasm_i32x4_shuffle(v, v, 0, 0, 0, 0));
        store4(t + 4, wasm_i32x4_shuffle(v, v, 1, 1, 1, 1));
        store4(t + 8, wasm_i32x4_shuffle(v, v, 2, 2, 2, 2));
        store4(t + 12, wasm_i32x4_shuffle(v, v, 3, 3, 3, 3));
    }
}

bool always() { return true; }

}  // namespace

const WidenKernels kSimd128Widen{
    "simd128", kStep,
    {wholeSteps<kStep, 2, widenStep<2>>, wholeSteps<kStep, 3, widenStep<3>>, wholeSteps<kStep, 4, widenStep<4>>},
    always};

}  // namespace pizzadrop::display
