#include "timing/timing.h"

#include <chrono>
#include <thread>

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
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return 0;
}

}  // namespace pizzadrop
