#include "timing/timing.h"

#include "timing/platform.h"

namespace pizzadrop {

long double clockSeconds() {
    // The product keeps the count's full precision; callers round it when
    // they store it.
    const ClockReading reading = readClock();
    return static_cast<long double>(reading.count) * reading.period;
}

int pause(int milliseconds) {
    if (milliseconds > 0) sleepMilliseconds(milliseconds);
    return 0;
}

}  // namespace pizzadrop
