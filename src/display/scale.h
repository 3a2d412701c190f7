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

}  // namespace pizzadrop::display
