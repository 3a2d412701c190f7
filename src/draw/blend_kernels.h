#pragma once

// The pixel loops behind putImage, for the draw module, its tests and its
// benchmarks only. Each set works on a clipped block of 4-byte pixels and
// writes exactly the same bytes as the scalar reference; the vector sets only
// do it several pixels at a time.

#include <cstddef>
#include <cstdint>

#include "draw/draw.h"

namespace pizzadrop::draw {

// A block of `width` × `height` pixels: row j of the Screen starts at
// dst + j × dstPitch, row j of the Image at src + j × srcPitch. The two never
// overlap. Width and height are at least 1.
struct Block {
    std::uint8_t* dst;
    std::ptrdiff_t dstPitch;
    const std::uint8_t* src;
    std::ptrdiff_t srcPitch;
    int width;
    int height;
};

// opacity is already in 0–255; 0 writes nothing.
using BlendBlockFn = void (*)(const Block& block, int opacity);
using TransparentBlockFn = void (*)(const Block& block);

struct Kernels {
    const char* name;
    BlendBlockFn blend;
    TransparentBlockFn transparent;
};

// The per-byte formula written out, one pixel and one byte at a time.
extern const Kernels kReferenceKernels;
// 4 pixels a step; every x86-64 processor has it.
extern const Kernels kSse2Kernels;
// 8 pixels a step; call only where avx2Supported() says so.
extern const Kernels kAvx2Kernels;

bool avx2Supported();

// The fastest set this processor runs, chosen once.
const Kernels& vectorKernels();

// putImage with a chosen kernel set, so that the reference and each vector
// set can be driven through the same refusals, clipping and locking.
int putImageWith(const Kernels& kernels, float x, float y, const Image* image, PutMode mode,
                 int opacity);

// Position rounding: halves away from zero, done in double so that a float
// just below a half does not round up.
double roundHalfAwayFromZero(float v);

}  // namespace pizzadrop::draw
