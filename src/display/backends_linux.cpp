// Linux's back-ends, in the order they are tried: Wayland where a
// compositor is reachable, then X11 through SDL2. Where both are, Wayland
// wins: an X server on a Wayland desktop is the compositor's XWayland.

#include "display/platform_window.h"
#include "display/sdl/window.h"
#include "display/wayland/window.h"

namespace pizzadrop::display {

std::span<const WindowBackend* const> windowBackends() {
    static const WindowBackend* const backends[] = {&wayland::backend, &sdl::backend};
    return backends;
}

}  // namespace pizzadrop::display
