#pragma once

// Widening a line of pixels for a window whose device pixels are smaller
// than the Screen's: each Screen pixel becomes `factor` equal pixels.

#include <cstdint>

namespace pizzadrop::draw {

// Writes width × factor pixels: each source pixel repeated factor times
// (factor 1 is a plain copy). Width 0 writes nothing; source and target do
// not overlap.
void widenLine(const std::uint32_t* source, int width, int factor, std::uint32_t* target);

}  // namespace pizzadrop::draw
