// The plain widening loop, and the choice among the vector sets that this
// build carries, each in its own file.

#include <algorithm>
#include <array>

#include "draw/widen.h"
#include "draw/widen_kernels.h"

namespace pizzadrop::draw {
namespace {

bool always() { return true; }

// Fastest first. The build names the sets it carries.
constexpr auto kBuiltSets = std::to_array<const WidenKernels*>({
#if PIZZADROP_KERNELS_AVX2
    &kAvx2Widen,
#endif
#if PIZZADROP_KERNELS_SSE2
    &kSse2Widen,
#endif
#if PIZZADROP_KERNELS_NEON
    &kNeonWiden,
#endif
#if PIZZADROP_KERNELS_SIMD128
    &kSimd128Widen,
#endif
    &kReferenceWiden,  // the last resort; not listed as a vector set
});

}  // namespace

void widenLineReference(const std::uint32_t* source, int width, int factor, std::uint32_t* target) {
    for (int i = 0; i < width; ++i)
        for (int k = 0; k < factor; ++k) *target++ = source[i];
}

const WidenKernels kReferenceWiden{"reference", widenLineReference, always};

std::span<const WidenKernels* const> vectorWidenSets() {
    return std::span<const WidenKernels* const>(kBuiltSets).first(kBuiltSets.size() - 1);
}

const WidenKernels& chosenWiden() {
    static const WidenKernels& chosen = []() -> const WidenKernels& {
        for (const WidenKernels* set : kBuiltSets)
            if (set->runsHere()) return *set;
        return kReferenceWiden;
    }();
    return chosen;
}

void widenLine(const std::uint32_t* source, int width, int factor, std::uint32_t* target) {
    if (factor == 1) {
        std::copy_n(source, std::max(width, 0), target);  // a plain copy, the library's own
        return;
    }
    chosenWiden().widen(source, width, factor, target);
}

}  // namespace pizzadrop::draw
