// The NEON widening loops for aarch64: four source pixels a step, written
// out by one interleaving store of the same register two, three or four
// times. Advanced SIMD is part of every ARMv8-A processor.

#include <arm_neon.h>

#include "display/widen_kernels.h"

namespace pizzadrop::display {
namespace {

constexpr int kStep = 4;  // source pixels in one 128-bit register

// vst2q/vst3q/vst4q write lane 0 of each register in turn, then lane 1, and
// so on: with the same register each time, every pixel Factor times.
template <int Factor>
inline void widenStep(const std::uint32_t* s, std::uint32_t* t) {
    const uint32x4_t v = vld1q_u32(s);
    if constexpr (Factor == 2) {
        vst2q_u32(t, (uint32x4x2_t{{v, v}}));
    } else if constexpr (Factor == 3) {
        vst3q_u32(t, (uint32x4x3_t{{v, v, v}}));
    } else {
        static_assert(Factor == 4);
        vst4q_u32(t, (uint32x4x4_t{{v, v, v, v}}));
    }
}

bool always() { return true; }

}  // namespace

const WidenKernels kNeonWiden{
    "neon", kStep,
    {wholeSteps<kStep, 2, widenStep<2>>, wholeSteps<kStep, 3, widenStep<3>>, wholeSteps<kStep, 4, widenStep<4>>},
    always};

}  // namespace pizzadrop::display
