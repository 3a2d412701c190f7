#include "timing/timing.h"

#include <chrono>
#include <thread>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace pizzadrop {

long double clockSeconds() {
#if defined(_WIN32)
    // The performance counter counts from the system's start and never goes
    // back; its period is worked out once, as a double. Every Windows since
    // XP has one; without it the millisecond ticks serve, wrapping after
    // 49.7 days.
    static const double period = [] {
        LARGE_INTEGER frequency{};
        if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return 0.0;
        return 1.0 / static_cast<double>(frequency.QuadPart);
    }();
    if (period == 0.0) return static_cast<long double>(GetTickCount()) * 0.001;
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    return static_cast<long double>(count.QuadPart) * period;
#else
    // steady_clock is CLOCK_MONOTONIC here: it never goes back and counts from
    // the system's start. Its period is worked out once, as a double.
    using Clock = std::chrono::steady_clock;
    static const double period =
        static_cast<double>(Clock::period::num) / static_cast<double>(Clock::period::den);
    const long long count = Clock::now().time_since_epoch().count();
    return static_cast<long double>(count) * period;
#endif
}

int pause(int milliseconds) {
#if defined(__EMSCRIPTEN__)
    // The page has one thread: the scene gives it back to the browser while it
    // waits, so the presentation passes and the input events run meanwhile.
    // Asyncify's sleep unwinds the scene's stack to the event loop and winds
    // it up again after the time.
    if (milliseconds > 0) emscripten_sleep(static_cast<unsigned>(milliseconds));
#elif defined(_WIN32)
    // One Sleep. While the Screen is open the display back-end has the
    // system's timer at 1 ms, so 18 ms are about 18, not two ticks of 15.6.
    if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
#else
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
#endif
    return 0;
}

}  // namespace pizzadrop
