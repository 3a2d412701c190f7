// The NEON widening loops for aarch64: four source pixels a step, written
// out by one interleaving store of the same register two, three or four
// times. Advanced SIMD is part of every ARMv8-A processor.

#include <arm_neon.h>

#include "draw/widen_kernels.h"

namespace pizzadrop::draw {
namespace {

constexpr int kStep = 4;  // source pixels in one 128-bit register

// vst2q/vst3q/vst4q write lane 0 of each register in turn, then lane 1, and
// so on: with the same register each time, every pixel Factor times.
template <int Factor>
inline void widenStep(uint32x4_t v, std::uint32_t* t) {
    if constexpr (Factor == 2) {
        vst2q_u32(t, (uint32x4x2_t{{v, v}}));
    } else if constexpr (Factor == 3) {
        vst3q_u32(t, (uint32x4x3_t{{v, v, v}}));
    } else {
        static_assert(Factor == 4);
        vst4q_u32(t, (uint32x4x4_t{{v, v, v, v}}));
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
    for (; i + kStep <= width; i += kStep) widenStep<Factor>(vld1q_u32(s + i), t + i * Factor);
    if (i < width) widenStep<Factor>(vld1q_u32(s + width - kStep), t + (width - kStep) * Factor);
}

void widenNeon(const std::uint32_t* s, int width, int factor, std::uint32_t* t) {
    switch (factor) {
        case 2: widenSteps<2>(s, width, t); break;
        case 3: widenSteps<3>(s, width, t); break;
        case 4: widenSteps<4>(s, width, t); break;
        default: widenLineReference(s, width, factor, t); break;
    }
}

bool always() { return true; }

}  // namespace

const WidenKernels kNeonWiden{"neon", widenNeon, always};

}  // namespace pizzadrop::draw
