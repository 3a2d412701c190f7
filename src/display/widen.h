#pragma once

// Widening for a window whose device pixels are smaller than the Screen's:
// each Screen pixel becomes a factor × factor block of equal pixels.

#include <cstddef>
#include <cstdint>

namespace pizzadrop::display {

// Writes width × factor pixels: each source pixel repeated factor times
// (factor 1 is a plain copy). Width 0 writes nothing; source and target do
// not overlap.
void widenLine(const std::uint32_t* source, int width, int factor, std::uint32_t* target);

// One Screen line as the factor rows of its blocks: the line widened into
// the first row, which is then copied into the factor − 1 rows below it.
// pitch is in bytes, from the start of one row to the next (at least
// width × factor × 4); the bytes between the rows are left alone.
void widenBlock(const std::uint32_t* source, int width, int factor, std::uint32_t* destination,
                std::ptrdiff_t pitch);

// Copies the first `bytes` of a row into the `copies` rows below it, pitch
// bytes apart: the rest of a block whose first row is written already (a
// surface of another pixel format widens and converts that row itself).
void repeatRow(void* row, std::size_t bytes, std::ptrdiff_t pitch, int copies);

}  // namespace pizzadrop::display
