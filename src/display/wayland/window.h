#pragma once

// The Wayland window (shared memory, libdecor's frame), for the platform's
// list of back-ends.

#include "display/platform_window.h"

namespace pizzadrop::display::wayland {

extern const WindowBackend backend;

}  // namespace pizzadrop::display::wayland
