// The rule for how many device pixels a Screen pixel spans, as one table:
// the desktop's scale, its work area and the window's frame give the factor.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "display/scale.h"

namespace pizzadrop::display {
namespace {

constexpr Size kScreen{415, 600};
constexpr Size kNoFrame{0, 0};
constexpr Size kCaption{0, 30};         // a caption bar and no side borders
constexpr Size kFrame{2 * 8, 30 + 8};   // a caption and 8-pixel borders
constexpr Size kUnknown{0, 0};          // the work area is not known
constexpr Size k4k{3840, 2160};
constexpr Size k4kUnderAPanel{3840, 2160 - 48};

struct Case {
    const char* what;
    double scale;
    Size workArea;
    Size frame;
    int factor;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

constexpr Case kCases[] = {
    {"100 %", 1.0, k4k, kCaption, 1},
    {"125 % is nearest to 1", 1.25, k4k, kCaption, 1},
    {"149 % is still nearest to 1", 1.49, k4k, kCaption, 1},
    {"150 %: a half rounds up", 1.5, k4k, kCaption, 2},
    {"175 %", 1.75, k4k, kCaption, 2},
    {"200 %", 2.0, k4k, kCaption, 2},
    {"250 %: a half rounds up", 2.5, k4k, kCaption, 3},
    {"300 % fits 3840 x 2160", 3.0, k4k, kCaption, 3},
    {"50 % is at least 1", 0.5, k4k, kCaption, 1},
    {"a scale just above 0", 1e-9, k4k, kCaption, 1},
    {"scale 0", 0.0, k4k, kCaption, 1},
    {"a negative scale", -2.0, k4k, kCaption, 1},
    {"no number", kNaN, k4k, kCaption, 1},
    {"an endless scale is lowered to what fits", kInfinity, k4k, kCaption, 3},
    // Lowered while the framed window would not fit.
    {"200 % on 1366 x 768 with a caption", 2.0, {1366, 768}, kCaption, 1},
    {"200 % on 1920 x 1080 with a caption", 2.0, {1920, 1080}, kCaption, 1},
    {"200 % on 1920 x 1200 fits without a frame", 2.0, {1920, 1200}, kNoFrame, 2},
    {"200 % on 1920 x 1200 with a caption", 2.0, {1920, 1200}, kCaption, 1},
    {"200 % on 2560 x 1440 with a frame", 2.0, {2560, 1440}, kFrame, 2},
    {"300 % on 2560 x 1440 with a frame", 3.0, {2560, 1440}, kFrame, 2},
    {"400 % on 3840 x 2160", 4.0, k4k, kCaption, 3},
    {"300 % on 3840 x 2160 exactly filled", 3.0, {3840, 1830}, kCaption, 3},
    {"300 % one line short", 3.0, {3840, 1829}, kCaption, 2},
    {"300 % on a 4K desktop under a panel", 3.0, k4kUnderAPanel, kCaption, 3},
    {"too narrow for 200 %", 2.0, {829 + 16, 2160}, kFrame, 1},
    {"just wide enough for 200 %", 2.0, {830 + 16, 2160}, kFrame, 2},
    {"a work area too small even for 100 % keeps 1", 2.0, {320, 240}, kCaption, 1},
    // A work area of 0 x 0 is unknown: nothing is lowered.
    {"200 % on an unknown work area", 2.0, kUnknown, kCaption, 2},
    {"300 % on an unknown work area", 3.0, kUnknown, kFrame, 3},
};

TEST(ScaleFactor, FollowsTheTable) {
    for (const Case& c : kCases) {
        EXPECT_EQ(scaleFactor(c.scale, kScreen, c.frame, c.workArea), c.factor)
            << c.what << ": scale " << c.scale << ", work area " << c.workArea.width << " x "
            << c.workArea.height << ", frame " << c.frame.width << " x " << c.frame.height;
    }
}

// A device position back to the Screen pixel whose f x f block holds it:
// the floor of device / f. Each row tells it from another rounding: f = 3
// with a remainder of 2 from rounding to nearest (half even or not), and a
// position left of the window (a captured pointer) from truncation toward 0.
TEST(ScreenPixel, IsTheFloorOfTheDevicePositionOverTheFactor) {
    const struct {
        long long device;
        int factor;
        int screen;
    } cases[] = {
        {0, 1, 0},       {414, 1, 414},   {-1, 1, -1},
        {601, 2, 300},   {600, 2, 300},   {829, 2, 414},
        {602, 3, 200},   // 200.67: nearest would give 201
        {605, 3, 201},   // 201.67: nearest would give 202
        {603, 3, 201},   {1244, 3, 414},  {1245, 3, 415},
        {-1, 2, -1},     // -0.5: truncation and half-even give 0, inside the window
        {-2, 2, -1},     {-3, 2, -2},
        {-1, 3, -1},     {-3, 3, -1},     {-4, 3, -2},
        {-32768, 2, -16384},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screenPixel(c.device, c.factor), c.screen) << c.device << " / " << c.factor;
}

}  // namespace
}  // namespace pizzadrop::display
