#pragma once

// The headless window (a copy of the Screen in memory), for the platform's
// list of back-ends.

#include "display/platform_window.h"

namespace pizzadrop::display::headless {

extern const WindowBackend backend;

}  // namespace pizzadrop::display::headless
