#pragma once

#include <array>
#include <cstdint>

namespace pizzadrop {

// The shared colour table of palette pictures. Entries are 0x00BBGGRR; every
// opening of the Screen starts a fresh table of zeros, and loads keep writing
// into it, so an index past a picture's own table shows what an earlier load
// left there.
using Palette = std::array<std::uint32_t, 256>;

}  // namespace pizzadrop
