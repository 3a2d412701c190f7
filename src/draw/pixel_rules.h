#pragma once

// The per-pixel rules of the two drawing modes, one pixel at a time: the
// reference that every vector loop must match byte for byte.

#include <cstdint>
#include <cstring>

#include "image/image.h"

namespace pizzadrop::draw {

constexpr int kPixelBytes = 4;                       // Screen and Image pixels alike
constexpr std::uint32_t kColourBits = 0x00FFFFFFu;   // blue, green, red; the alpha byte is never shown
constexpr std::uint32_t kMaskRgb = kMaskColour & kColourBits;  // transparent whatever its alpha

// Pixels sit in byte buffers; going through memcpy keeps the access legal
// for any alignment and compiles to one plain load or store.
inline std::uint32_t loadPixel(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void storePixel(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, sizeof v); }

inline bool isMaskColour(std::uint32_t pixel) { return (pixel & kColourBits) == kMaskRgb; }

// Each byte (blue, green, red, alpha) alone moves from d toward s by the
// weight w / 256, w = opacity + 1 in 1–256, rounded toward minus infinity. The
// sum is never negative, so integer division is that floor.
inline void blendPixel(std::uint8_t* d, const std::uint8_t* s, int w) {
    if (isMaskColour(loadPixel(s))) return;
    for (int k = 0; k < kPixelBytes; ++k) {
        d[k] = static_cast<std::uint8_t>(((256 - w) * d[k] + w * s[k]) / 256);
    }
}

// The colour bytes are copied and the alpha byte becomes 0.
inline void transparentPixel(std::uint8_t* d, const std::uint8_t* s) {
    const std::uint32_t pixel = loadPixel(s);
    if (isMaskColour(pixel)) return;
    storePixel(d, pixel & kColourBits);
}

}  // namespace pizzadrop::draw
