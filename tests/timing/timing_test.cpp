#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "app/app.h"
#include "display/display.h"
#include "input/input.h"
#include "input/input_events.h"
#include "timing/timing.h"

namespace pizzadrop {
namespace {

TEST(Clock, NeverGoesBackAndCountsSeconds) {
    long double previous = clockSeconds();
    for (int i = 0; i < 100000; ++i) {
        const long double now = clockSeconds();
        ASSERT_GE(now, previous);
        previous = now;
    }
    const long double before = clockSeconds();
    pause(20);
    const long double elapsed = clockSeconds() - before;
    EXPECT_GE(elapsed, 0.020L);
    EXPECT_LT(elapsed, 5.0L);  // seconds, not milliseconds or nanoseconds
}

// The page has no second thread to type during the pause; there the passes
// that run during it are the display tests' concern.
#if !defined(__EMSCRIPTEN__)
TEST(Pause, LastsAtLeastItsTimeAndLeavesKeysWaiting) {
    ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0) << screenError();
    while (readKey().length != 0) {
    }
    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        lockScreen();
        postKey('x');
        unlockScreen(1, 0);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pause(18), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(18));
    typist.join();
    EXPECT_EQ(readKey(), "x");
    closeScreen();
}
#endif

TEST(FloatingPoint, RoundsToNearestInExtendedPrecisionWithoutFaults) {
    setUpFloatingPoint();
    volatile double zero = 0.0;
    EXPECT_TRUE(std::isnan(zero / zero));  // masked: a NaN, not a fault
    EXPECT_TRUE(std::isinf(1.0 / zero));
    // 1 + 2^-60 survives in a 64-bit significand (x87) or a wider one
    // (binary128 on arm64) and is lost in a double.
    static_assert(std::numeric_limits<long double>::digits >= 64, "long double must be wider than double");
    volatile long double one = 1.0L;
    volatile long double tiny = std::ldexp(1.0L, -60);
    EXPECT_NE(one + tiny, one);
}

}  // namespace
}  // namespace pizzadrop
