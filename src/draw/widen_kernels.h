#pragma once

// The loops behind widenLine, for the draw module, its tests and its
// benchmarks only: the plain reference and the vector sets of this
// architecture, chosen as the blend's are (blend_kernels.h). Each vector set
// writes exactly the reference's pixels; a factor it has no vector loop for
// goes to the reference.

#include <cstdint>
#include <span>

namespace pizzadrop::draw {

using WidenLineFn = void (*)(const std::uint32_t* source, int width, int factor, std::uint32_t* target);

struct WidenKernels {
    const char* name;
    WidenLineFn widen;
    bool (*runsHere)();  // whether this processor has the instructions
};

// One pixel at a time, factor times each. Builds and runs everywhere.
void widenLineReference(const std::uint32_t* source, int width, int factor, std::uint32_t* target);
extern const WidenKernels kReferenceWiden;

// Defined each in its own file, built only for its own architecture (see
// CMakeLists.txt).
extern const WidenKernels kSse2Widen;     // x86-64: 4 source pixels a step
extern const WidenKernels kAvx2Widen;     // x86-64 with AVX2: 8 source pixels a step
extern const WidenKernels kNeonWiden;     // aarch64: 4 source pixels a step
extern const WidenKernels kSimd128Widen;  // WebAssembly SIMD: 4 source pixels a step

// The vector sets built for this architecture, fastest first; empty where
// there are none or where the build asked for the reference alone. Some may
// not run on this processor: ask runsHere().
std::span<const WidenKernels* const> vectorWidenSets();

// The fastest set this processor runs, the reference if none; chosen once.
const WidenKernels& chosenWiden();

}  // namespace pizzadrop::draw
