#include "timing/platform.h"

#include <windows.h>

namespace pizzadrop {

// The performance counter counts from the system's start and never goes
// back; its period is worked out once, as a double. Every Windows since XP
// has one; without it the millisecond ticks serve, wrapping after 49.7 days.
ClockReading readClock() {
    static const double period = [] {
        LARGE_INTEGER frequency{};
        if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return 0.0;
        return 1.0 / static_cast<double>(frequency.QuadPart);
    }();
    if (period == 0.0) return {static_cast<long long>(GetTickCount()), 0.001};
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    return {count.QuadPart, period};
}

}  // namespace pizzadrop
