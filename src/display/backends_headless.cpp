// The headless platform's back-ends: the copy of the Screen in memory alone.

#include "display/platform_window.h"
#include "display/headless/window.h"

namespace pizzadrop::display {

std::span<const WindowBackend* const> windowBackends() {
    static const WindowBackend* const backends[] = {&headless::backend};
    return backends;
}

}  // namespace pizzadrop::display
