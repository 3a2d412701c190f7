#pragma once

// The X11 window through SDL2, for the platform's list of back-ends.

#include "display/platform_window.h"

namespace pizzadrop::display::sdl {

extern const WindowBackend backend;

}  // namespace pizzadrop::display::sdl
