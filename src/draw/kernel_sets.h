#pragma once

// The vector kernel sets, each defined in its own file and built only for its
// own architecture. The build says which it carries with the
// PIZZADROP_KERNELS_* definitions; only blend_kernels.cpp lists them.

#include "draw/blend_kernels.h"

namespace pizzadrop::draw {

extern const Kernels kSse2Kernels;     // x86-64: 4 pixels a step, on every such processor
extern const Kernels kAvx2Kernels;     // x86-64: 8 pixels a step, where the processor has AVX2
extern const Kernels kNeonKernels;     // aarch64: 4 pixels a step, always there on ARMv8-A
extern const Kernels kSimd128Kernels;  // WebAssembly with the SIMD proposal: 4 pixels a step

}  // namespace pizzadrop::draw
