// The scalar reference, and the choice among the vector sets that this build
// carries. Each vector set lives in its own file, built only for its own
// architecture, so that no instruction of one processor reaches another.

#include "draw/blend_kernels.h"

#include <array>

#include "draw/kernel_sets.h"
#include "draw/pixel_rules.h"

namespace pizzadrop::draw {
namespace {

bool blendReference(const Block& b, int opacity, bool tellChanges) {
    if (opacity == 0) return !tellChanges;  // opacity 0 changes no pixel, not even by rounding
    bool changed = false;
    for (int j = 0; j < b.height; ++j) {
        std::uint8_t* d = b.dst + j * b.dstPitch;
        const std::uint8_t* s = b.src + j * b.srcPitch;
        for (int i = 0; i < b.width; ++i) {
            const std::uint32_t before = loadPixel(d + i * kPixelBytes);
            blendPixel(d + i * kPixelBytes, s + i * kPixelBytes, opacity + 1);
            changed |= loadPixel(d + i * kPixelBytes) != before;
        }
    }
    return changed || !tellChanges;
}

void transparentReference(const Block& b) {
    for (int j = 0; j < b.height; ++j) {
        std::uint8_t* d = b.dst + j * b.dstPitch;
        const std::uint8_t* s = b.src + j * b.srcPitch;
        for (int i = 0; i < b.width; ++i) transparentPixel(d + i * kPixelBytes, s + i * kPixelBytes);
    }
}

bool always() { return true; }

// Fastest first. The build names the sets it carries (see CMakeLists.txt).
constexpr auto kBuiltSets = std::to_array<const Kernels*>({
#if PIZZADROP_KERNELS_AVX2
    &kAvx2Kernels,
#endif
#if PIZZADROP_KERNELS_SSE2
    &kSse2Kernels,
#endif
#if PIZZADROP_KERNELS_NEON
    &kNeonKernels,
#endif
#if PIZZADROP_KERNELS_SIMD128
    &kSimd128Kernels,
#endif
    &kReferenceKernels,  // the last resort; not listed as a vector set
});

}  // namespace

const Kernels kReferenceKernels{"reference", blendReference, transparentReference, always};

std::span<const Kernels* const> vectorKernelSets() {
    return std::span<const Kernels* const>(kBuiltSets).first(kBuiltSets.size() - 1);
}

const Kernels* kernelsNamed(std::string_view name) {
    for (const Kernels* set : kBuiltSets)
        if (name == set->name) return set;
    return nullptr;
}

const Kernels& vectorKernels() {
    static const Kernels& chosen = [] () -> const Kernels& {
        for (const Kernels* set : kBuiltSets)
            if (set->runsHere()) return *set;
        return kReferenceKernels;
    }();
    return chosen;
}

}  // namespace pizzadrop::draw
