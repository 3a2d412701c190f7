// Windows' back-ends: its own window alone.

#include "display/platform_window.h"
#include "display/win32/window.h"

namespace pizzadrop::display {

std::span<const WindowBackend* const> windowBackends() {
    static const WindowBackend* const backends[] = {&win32::backend};
    return backends;
}

}  // namespace pizzadrop::display
