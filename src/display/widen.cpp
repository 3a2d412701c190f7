// The plain widening loop, the one dispatch to a set's loops, and the choice
// among the vector sets that this build carries, each in its own file.

#include "display/widen.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "display/widen_kernels.h"

namespace pizzadrop::display {
namespace {

bool always() { return true; }

template <int Factor>
void referenceSteps(const std::uint32_t* source, int width, std::uint32_t* target) {
    widenLineReference(source, width, Factor, target);
}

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

const WidenKernels kReferenceWiden{"reference", 1, {referenceSteps<2>, referenceSteps<3>, referenceSteps<4>}, always};

void widenLineWith(const WidenKernels& set, const std::uint32_t* source, int width, int factor,
                   std::uint32_t* target) {
    if (factor == 1) {
        std::copy_n(source, std::max(width, 0), target);  // a plain copy, the library's own
        return;
    }
    if (factor < kFirstVectorFactor || factor > kLastVectorFactor || width < set.step) {
        widenLineReference(source, width, factor, target);
        return;
    }
    set.steps[factor - kFirstVectorFactor](source, width, target);
}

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
    widenLineWith(chosenWiden(), source, width, factor, target);
}

void widenBlock(const std::uint32_t* source, int width, int factor, std::uint32_t* destination,
                std::ptrdiff_t pitch) {
    widenLine(source, width, factor, destination);
    repeatRow(destination, static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(factor) * 4, pitch,
              factor - 1);
}

void repeatRow(void* row, std::size_t bytes, std::ptrdiff_t pitch, int copies) {
    auto* first = static_cast<std::uint8_t*>(row);
    for (int k = 1; k <= copies; ++k) std::memcpy(first + k * pitch, first, bytes);
}

}  // namespace pizzadrop::display
