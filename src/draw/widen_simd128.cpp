// The WebAssembly SIMD128 widening loops: four source pixels a step, into
// two, three or four vectors of the widened line by one shuffle each.

#include <wasm_simd128.h>

#include "draw/widen_kernels.h"

namespace pizzadrop::draw {
namespace {

constexpr int kStep = 4;  // source pixels in one 128-bit vector

inline v128_t load4(const std::uint32_t* p) { return wasm_v128_load(p); }
inline void store4(std::uint32_t* p, v128_t v) { wasm_v128_store(p, v); }

// Four source pixels p0..p3 as 4 × Factor widened pixels.
template <int Factor>
inline void widenStep(v128_t v, std::uint32_t* t) {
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

void widenSimd128(const std::uint32_t* s, int width, int factor, std::uint32_t* t) {
    switch (factor) {
        case 2: widenSteps<2>(s, width, t); break;
        case 3: widenSteps<3>(s, width, t); break;
        case 4: widenSteps<4>(s, width, t); break;
        default: widenLineReference(s, width, factor, t); break;
    }
}

bool always() { return true; }

}  // namespace

const WidenKernels kSimd128Widen{"simd128", widenSimd128, always};

}  // namespace pizzadrop::draw
