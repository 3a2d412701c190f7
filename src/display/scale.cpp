#include "display/scale.h"

#include <cmath>

namespace pizzadrop::display {
namespace {

// Far past any desktop's scale; keeps 415 × f and 600 × f well inside an int.
constexpr int kLargestFactor = 32;

}  // namespace

int scaleFactor(double desktopScale, Size screen, Size frameBorders, Size workArea) {
    if (!(desktopScale > 0.0)) return 1;  // NaN fails the comparison too
    const double nearest = std::floor(desktopScale + 0.5);
    int f = nearest >= kLargestFactor ? kLargestFactor : nearest < 1.0 ? 1 : static_cast<int>(nearest);
    if (workArea.width <= 0 || workArea.height <= 0) return f;
    const auto fits = [&](int factor) {
        return screen.width * factor + frameBorders.width <= workArea.width &&
               screen.height * factor + frameBorders.height <= workArea.height;
    };
    while (f > 1 && !fits(f)) --f;
    return f;
}

}  // namespace pizzadrop::display
