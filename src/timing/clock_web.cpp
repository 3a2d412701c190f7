#include "timing/platform.h"

#include <emscripten/emscripten.h>

namespace pizzadrop {

// The page's steady clock, the one C's CLOCK_MONOTONIC reads there, in one
// call to the browser instead of going through the C library: milliseconds
// since the page opened, at the resolution the browser allows. Counted in
// whole nanoseconds, as the desktop's clock is, which a long long holds for
// centuries.
ClockReading readClock() {
    return {static_cast<long long>(emscripten_get_now() * 1e6), 1e-9};
}

}  // namespace pizzadrop
