#pragma once

// The Win32 window, for the platform's list of back-ends.

#include "display/platform_window.h"

namespace pizzadrop::display::win32 {

extern const WindowBackend backend;

}  // namespace pizzadrop::display::win32
