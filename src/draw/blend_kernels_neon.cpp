// The NEON pixel loops for aarch64: four pixels a step. Advanced SIMD is part
// of every ARMv8-A processor, so the set is chosen when the program is built
// and needs no check before it runs.

#include <arm_neon.h>

#include "draw/kernel_sets.h"
#include "draw/pixel_rules.h"
#include "draw/vector_rows.h"

namespace pizzadrop::draw {
namespace {

constexpr int kFullWeight = 256;     // opacity 255: the source replaces the Screen

// Four pixels to a 128-bit register and back.
struct Registers {
    static uint8x16_t load(const std::uint8_t* p) { return vld1q_u8(p); }
    static void store(std::uint8_t* p, uint8x16_t v) { vst1q_u8(p, v); }
    static uint8x16_t none() { return vdupq_n_u8(0); }
    static uint8x16_t differ(uint8x16_t acc, uint8x16_t a, uint8x16_t b) { return vorrq_u8(acc, veorq_u8(a, b)); }
    static bool any(uint8x16_t v) { return vmaxvq_u8(v) != 0; }
};

// All bytes of a lane set where the source pixel has the mask colour.
uint8x16_t maskPixels(uint8x16_t s) {
    const uint32x4_t colour = vandq_u32(vreinterpretq_u32_u8(s), vdupq_n_u32(kColourBits));
    return vreinterpretq_u8_u32(vceqq_u32(colour, vdupq_n_u32(kMaskRgb)));
}

struct Transparent {
    uint8x16_t operator()(uint8x16_t s, uint8x16_t d) const {
        const uint8x16_t colour = vreinterpretq_u8_u32(vandq_u32(vreinterpretq_u32_u8(s), vdupq_n_u32(kColourBits)));
        return vbslq_u8(maskPixels(s), d, colour);
    }
};

// The rule as it stands, ⌊((256 − w) × d + w × s) / 256⌋ per byte: with w
// below 256 both weights fit a byte, the widening multiply-adds give the
// exact sum in 16 bits (at most 256 × 255), and the narrowing shift keeps its
// quotient. Mask pixels keep d.
struct Blend {
    uint8x8_t screenWeight;  // 256 − w
    uint8x8_t sourceWeight;  // w

    uint8x16_t operator()(uint8x16_t s, uint8x16_t d) const {
        uint16x8_t low = vmull_u8(vget_low_u8(d), screenWeight);
        low = vmlal_u8(low, vget_low_u8(s), sourceWeight);
        uint16x8_t high = vmull_u8(vget_high_u8(d), screenWeight);
        high = vmlal_u8(high, vget_high_u8(s), sourceWeight);
        const uint8x16_t blended = vcombine_u8(vshrn_n_u16(low, 8), vshrn_n_u16(high, 8));
        return vbslq_u8(maskPixels(s), d, blended);
    }
};

// Weight 256 gives the source byte itself, alpha included.
struct Replace {
    uint8x16_t operator()(uint8x16_t s, uint8x16_t d) const { return vbslq_u8(maskPixels(s), d, s); }
};

template <bool Tell>
bool blendRows(const Block& b, int w) {
    const auto pixel = [w](std::uint8_t* d, const std::uint8_t* s) { blendPixel(d, s, w); };
    if (w == kFullWeight) return eachRowOfFours<Registers, Tell>(b, Replace{}, pixel);
    const Blend blend{vdup_n_u8(static_cast<std::uint8_t>(kFullWeight - w)),
                      vdup_n_u8(static_cast<std::uint8_t>(w))};
    return eachRowOfFours<Registers, Tell>(b, blend, pixel);
}

bool blendNeon(const Block& b, int opacity, bool tellChanges) {
    if (opacity == 0) return !tellChanges;
    return tellChanges ? blendRows<true>(b, opacity + 1) : blendRows<false>(b, opacity + 1);
}

void transparentNeon(const Block& b) { eachRowOfFours<Registers, false>(b, Transparent{}, transparentPixel); }

bool always() { return true; }

}  // namespace

const Kernels kNeonKernels{"neon", blendNeon, transparentNeon, always};

}  // namespace pizzadrop::draw
