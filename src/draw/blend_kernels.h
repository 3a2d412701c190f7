#pragma once

// The pixel loops behind putImage, for the draw module, its tests and its
// benchmarks only. Each set works on a clipped block of 4-byte pixels and
// writes exactly the same bytes as the scalar reference; the vector sets only
// do it several pixels at a time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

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

// opacity is already in 0–255; 0 writes nothing. Asked to (tellChanges),
// the blend tells whether it changed any byte of the block: false means the
// Screen already was its result, which is what lets a repeat of the same
// blend be skipped. Not asked, it spares itself the looking and says true.
using BlendBlockFn = bool (*)(const Block& block, int opacity, bool tellChanges);
using TransparentBlockFn = void (*)(const Block& block);

struct Kernels {
    const char* name;
    BlendBlockFn blend;
    TransparentBlockFn transparent;
    bool (*runsHere)();  // whether this processor has the instructions
};

// The per-byte formula written out, one pixel and one byte at a time. It
// builds and runs everywhere.
extern const Kernels kReferenceKernels;

// The vector sets built for this architecture, fastest first; empty where
// there are none or where the build asked for the reference alone. Some may
// not run on this processor: ask runsHere().
std::span<const Kernels* const> vectorKernelSets();

// The built set of that name, or nullptr.
const Kernels* kernelsNamed(std::string_view name);

// The fastest set this processor runs, the reference if none; chosen once.
const Kernels& vectorKernels();

// putImage with a chosen kernel set, so that the reference and each vector
// set can be driven through the same refusals, clipping and locking.
int putImageWith(const Kernels& kernels, float x, float y, const Image* image, PutMode mode,
                 int opacity);

// Blends skipped as repeats of the last one since the start, for tests and
// measurements. Caller holds a level of the Screen lock.
std::uint64_t repeatedBlendsSkipped();

// Position rounding: halves away from zero, done in double so that a float
// just below a half does not round up.
double roundHalfAwayFromZero(float v);

}  // namespace pizzadrop::draw
