#pragma once

// The loops behind widenLine, for the display's widening, its tests and its
// benchmarks only: the plain reference and the vector sets of this
// architecture, chosen as the blend's are (draw/blend_kernels.h). A vector
// set is its loops alone, one for each factor it widens with vectors;
// widenLineWith does the rest for every set: the copy at factor 1, the
// reference for other factors and for lines shorter than one step. Each set
// writes exactly the reference's pixels.

#include <cstdint>
#include <span>

namespace pizzadrop::display {

// A set's loop for one factor: a line of at least one step of source pixels.
using WidenStepsFn = void (*)(const std::uint32_t* source, int width, std::uint32_t* target);

constexpr int kFirstVectorFactor = 2;
constexpr int kLastVectorFactor = 4;

struct WidenKernels {
    const char* name;
    int step;  // source pixels a step: the shortest line the loops take
    WidenStepsFn steps[kLastVectorFactor - kFirstVectorFactor + 1];  // factors 2, 3 and 4
    bool (*runsHere)();  // whether this processor has the instructions
};

// A set's loop for one factor from its step: WidenStep(source, target)
// widens Step source pixels into Step × Factor. A line that does not end on
// a whole step ends with a step that overlaps the one before it, and writes
// the same pixels there again; widenLineWith sends lines shorter than one
// step to the reference.
template <int Step, int Factor, void (*WidenStep)(const std::uint32_t*, std::uint32_t*)>
void wholeSteps(const std::uint32_t* source, int width, std::uint32_t* target) {
    int i = 0;
    for (; i + Step <= width; i += Step) WidenStep(source + i, target + i * Factor);
    if (i < width) WidenStep(source + width - Step, target + (width - Step) * Factor);
}

// One pixel at a time, factor times each. Builds and runs everywhere.
void widenLineReference(const std::uint32_t* source, int width, int factor, std::uint32_t* target);
extern const WidenKernels kReferenceWiden;

// Defined each in its own file, built only for its own architecture (see
// CMakeLists.txt).
extern const WidenKernels kSse2Widen;     // x86-64: 4 source pixels a step
extern const WidenKernels kAvx2Widen;     // x86-64 with AVX2: 8 source pixels a step
extern const WidenKernels kNeonWiden;     // aarch64: 4 source pixels a step
extern const WidenKernels kSimd128Widen;  // WebAssembly SIMD: 4 source pixels a step

// widenLine with the given set's loops.
void widenLineWith(const WidenKernels& set, const std::uint32_t* source, int width, int factor,
                   std::uint32_t* target);

// The vector sets built for this architecture, fastest first; empty where
// there are none or where the build asked for the reference alone. Some may
// not run on this processor: ask runsHere().
std::span<const WidenKernels* const> vectorWidenSets();

// The fastest set this processor runs, the reference if none; chosen once.
const WidenKernels& chosenWiden();

}  // namespace pizzadrop::display
