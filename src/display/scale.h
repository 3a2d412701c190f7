#pragma once

// How many device pixels a Screen pixel spans on a desktop that runs at a
// scale of its own: one rule for every desktop back-end.

namespace pizzadrop::display {

struct Size {
    int width = 0;
    int height = 0;
};

// Device pixels a Screen pixel spans: the whole number nearest the desktop's
// scale (1.0 = 100 %, a half rounds up), at least 1, lowered while screen × f
// plus the frame's borders would not fit the work area. A work area of 0 × 0
// is unknown and lowers nothing; a scale that is no number or not above 0
// counts as 100 %.
int scaleFactor(double desktopScale, Size screen, Size frameBorders, Size workArea);

// The Screen pixel under a device position, factor (at least 1) device
// pixels a Screen pixel: the floor of device / factor, so that a position
// just left of or above the client area, as a captured pointer gives, stays
// outside it.
constexpr int screenPixel(long long device, int factor) {
    return static_cast<int>(device >= 0 ? device / factor : -((factor - 1 - device) / factor));
}

}  // namespace pizzadrop::display
