#pragma once

// The row walk shared by the vector sets whose registers hold four pixels
// (SSE2, NEON, SIMD128). Each set brings its own register type, loads and
// stores, and step functions; the walk is the same for all of them.

#include <cstddef>
#include <cstdint>

#include "draw/blend_kernels.h"
#include "draw/pixel_rules.h"

namespace pizzadrop::draw {

// Every row of the block through one step function, which turns four source
// pixels and four Screen pixels into the four new Screen pixels; eight pixels
// an iteration in two steps, rows shorter than one step pixel by pixel. The
// final step may overlap the ones before it: it is worked out from the
// Screen as it was before the row and stored last, so an overlapped pixel
// gets the same bytes twice, and no load waits on a store that it only partly
// overlaps. Every step is worked out from Screen pixels not yet stored to, so
// the bits where a result differs from what it replaces, gathered over all
// steps, say whether the block changed. Registers provides load(p) and
// store(p, v) of four pixels at any alignment, and none(), differ(acc, a, b)
// (acc with the bits where a and b differ) and any(acc). Without Tell the
// gathering is left out and the answer is true.
template <typename Registers, bool Tell, typename Step, typename Pixel>
bool eachRowOfFours(const Block& b, const Step& step, const Pixel& pixel) {
    constexpr std::ptrdiff_t kStep = 4;
    constexpr std::ptrdiff_t kStepBytes = kStep * kPixelBytes;
    const std::ptrdiff_t n = b.width;
    const std::ptrdiff_t last = (n - kStep) * kPixelBytes;
    auto changes = Registers::none();
    std::uint32_t pixelChanges = 0;
    const auto stepAt = [&](const std::uint8_t* s, const std::uint8_t* d) {
        const auto before = Registers::load(d);
        const auto after = step(Registers::load(s), before);
        if constexpr (Tell) changes = Registers::differ(changes, after, before);
        return after;
    };
    for (int j = 0; j < b.height; ++j) {
        std::uint8_t* d = b.dst + j * b.dstPitch;
        const std::uint8_t* s = b.src + j * b.srcPitch;
        if (n < kStep) {
            for (std::ptrdiff_t i = 0; i < n; ++i) {
                const std::uint32_t before = loadPixel(d + i * kPixelBytes);
                pixel(d + i * kPixelBytes, s + i * kPixelBytes);
                pixelChanges |= loadPixel(d + i * kPixelBytes) ^ before;
            }
            continue;
        }
        const auto tail = stepAt(s + last, d + last);
        std::ptrdiff_t off = 0;
        for (; off + kStepBytes < last; off += 2 * kStepBytes) {
            const auto first = stepAt(s + off, d + off);
            const auto second = stepAt(s + off + kStepBytes, d + off + kStepBytes);
            Registers::store(d + off, first);
            Registers::store(d + off + kStepBytes, second);
        }
        if (off < last) Registers::store(d + off, stepAt(s + off, d + off));
        Registers::store(d + last, tail);
    }
    return !Tell || pixelChanges != 0 || Registers::any(changes);
}

}  // namespace pizzadrop::draw
