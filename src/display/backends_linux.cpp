// Linux's back-ends, in the order they are tried: Wayland where a
// compositor is reachable and its window opens, then X11 through SDL2.
// Where both are, Wayland wins: an X server on a Wayland desktop is the
// compositor's XWayland.

#include <cstdlib>
#include <string_view>

#include "display/platform_window.h"
#include "display/sdl/window.h"
#include "display/wayland/window.h"

namespace pizzadrop::display {

std::span<const WindowBackend* const> windowBackends() {
    static const WindowBackend* const backends[] = {&wayland::backend, &sdl::backend};
    // SDL_VIDEODRIVER asks for SDL's window by its driver (x11, or dummy for
    // the unit tests), unless it names Wayland's.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && *driver && std::string_view(driver) != "wayland") return std::span(backends).subspan(1);
    return backends;
}

}  // namespace pizzadrop::display
