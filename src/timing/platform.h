#pragma once

// What each platform gives the timing module, in a file of its own that the
// build picks: the clock (clock_<platform>.cpp) and the pause
// (pause_<platform>.cpp). Not part of the module's public header.

namespace pizzadrop {

// One reading of the platform's steady counter: counts since its zero (the
// system's start) and the seconds one count lasts.
struct ClockReading {
    long long count = 0;
    double period = 0.0;
};
ClockReading readClock();

// One sleep of the platform, of at least the milliseconds (more than 0).
void sleepMilliseconds(int milliseconds);

}  // namespace pizzadrop
