// Linux's back-ends, in the order they are tried: X11 through SDL2.

#include "display/platform_window.h"
#include "display/sdl/window.h"

namespace pizzadrop::display {

std::span<const WindowBackend* const> windowBackends() {
    static const WindowBackend* const backends[] = {&sdl::backend};
    return backends;
}

}  // namespace pizzadrop::display
