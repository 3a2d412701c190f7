#include "app/platform.h"

#include <cstdint>

namespace pizzadrop {

// The x87 unit carries long double intermediates (GNU C's and mingw's long
// double is the x87's): a 64-bit significand, round to nearest, every
// exception masked. Precision control 11, rounding 00, the six mask bits
// set.
void setUpLongDouble() {
    std::uint16_t cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    cw = static_cast<std::uint16_t>((cw & ~0x0F00u) | 0x0300u | 0x3Fu);
    __asm__ volatile("fldcw %0" : : "m"(cw));
}

}  // namespace pizzadrop
