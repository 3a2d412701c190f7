#include "timing/timing.h"

#include <chrono>
#include <thread>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

namespace pizzadrop {

long double clockSeconds() {
    // steady_clock is CLOCK_MONOTONIC here: it never goes back and counts from
    // the system's start. Its period is worked out once, as a double.
    using Clock = std::chrono::steady_clock;
    static const double period =
        static_cast<double>(Clock::period::num) / static_cast<double>(Clock::period::den);
    const long long count = Clock::now().time_since_epoch().count();
    return static_cast<long double>(count) * period;
}

int pause(int milliseconds) {
#if defined(__EMSCRIPTEN__)
    // The page has one thread: the scene gives it back to the browser while it
    // waits, so the presentation passes and the input events run meanwhile.
    // Asyncify's sleep unwinds the scene's stack to the event loop and winds
    // it up again after the time.
    if (milliseconds > 0) emscripten_sleep(static_cast<unsigned>(milliseconds));
#else
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
#endif
    return 0;
}

}  // namespace pizzadrop
