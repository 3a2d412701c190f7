// The WebAssembly SIMD128 pixel loops: four pixels a step. A module built
// with -msimd128 only loads in an engine that has these instructions, so the
// set needs no check before it runs.

#include <wasm_simd128.h>

#include "draw/kernel_sets.h"
#include "draw/pixel_rules.h"
#include "draw/vector_rows.h"

namespace pizzadrop::draw {
namespace {

constexpr int kFullWeight = 256;     // opacity 255: the source replaces the Screen

// Four pixels to a 128-bit value and back.
struct Registers {
    static v128_t load(const std::uint8_t* p) { return wasm_v128_load(p); }
    static void store(std::uint8_t* p, v128_t v) { wasm_v128_store(p, v); }
    static v128_t none() { return wasm_i32x4_splat(0); }
    static v128_t differ(v128_t acc, v128_t a, v128_t b) { return wasm_v128_or(acc, wasm_v128_xor(a, b)); }
    static bool any(v128_t v) { return wasm_v128_any_true(v); }
};

// All bytes of a lane set where the source pixel has the mask colour.
v128_t maskPixels(v128_t s) {
    return wasm_i32x4_eq(wasm_v128_and(s, wasm_i32x4_splat(static_cast<int>(kColourBits))),
                         wasm_i32x4_splat(static_cast<int>(kMaskRgb)));
}

struct Transparent {
    v128_t operator()(v128_t s, v128_t d) const {
        const v128_t colour = wasm_v128_and(s, wasm_i32x4_splat(static_cast<int>(kColourBits)));
        return wasm_v128_bitselect(d, colour, maskPixels(s));
    }
};

// The rule as it stands, ⌊((256 − w) × d + w × s) / 256⌋ per byte, in 16-bit
// lanes: the sum is at most 256 × 255, so it is exact there, and the shift
// keeps its quotient, which always fits a byte for the narrowing. Weight 256
// needs no case of its own: 0 × d + 256 × s gives s, alpha included. Mask
// pixels keep d.
struct Blend {
    v128_t screenWeight;  // 256 − w in every 16-bit lane
    v128_t sourceWeight;  // w

    v128_t half(v128_t s, v128_t d) const {
        return wasm_u16x8_shr(wasm_i16x8_add(wasm_i16x8_mul(d, screenWeight), wasm_i16x8_mul(s, sourceWeight)), 8);
    }

    v128_t operator()(v128_t s, v128_t d) const {
        const v128_t low = half(wasm_u16x8_extend_low_u8x16(s), wasm_u16x8_extend_low_u8x16(d));
        const v128_t high = half(wasm_u16x8_extend_high_u8x16(s), wasm_u16x8_extend_high_u8x16(d));
        return wasm_v128_bitselect(d, wasm_u8x16_narrow_i16x8(low, high), maskPixels(s));
    }
};

bool blendSimd128(const Block& b, int opacity, bool tellChanges) {
    if (opacity == 0) return !tellChanges;
    const int w = opacity + 1;
    const Blend blend{wasm_i16x8_splat(static_cast<std::int16_t>(kFullWeight - w)),
                      wasm_i16x8_splat(static_cast<std::int16_t>(w))};
    const auto pixel = [w](std::uint8_t* d, const std::uint8_t* s) { blendPixel(d, s, w); };
    return tellChanges ? eachRowOfFours<Registers, true>(b, blend, pixel)
                       : eachRowOfFours<Registers, false>(b, blend, pixel);
}

void transparentSimd128(const Block& b) { eachRowOfFours<Registers, false>(b, Transparent{}, transparentPixel); }

bool always() { return true; }

}  // namespace

const Kernels kSimd128Kernels{"simd128", blendSimd128, transparentSimd128, always};

}  // namespace pizzadrop::draw
