#include "timing/platform.h"

#include <chrono>

namespace pizzadrop {

// steady_clock is CLOCK_MONOTONIC here: it never goes back and counts from
// the system's start. Its period is known when the program is built.
ClockReading readClock() {
    using Clock = std::chrono::steady_clock;
    static constexpr double kPeriod =
        static_cast<double>(Clock::period::num) / static_cast<double>(Clock::period::den);
    return {static_cast<long long>(Clock::now().time_since_epoch().count()), kPeriod};
}

}  // namespace pizzadrop
