#include "timing/platform.h"

#include <emscripten.h>

namespace pizzadrop {

// The page has one thread: the scene gives it back to the browser while it
// waits, so the presentation passes and the input events run meanwhile.
// Asyncify's sleep unwinds the scene's stack to the event loop and winds it
// up again after the time.
void sleepMilliseconds(int milliseconds) { emscripten_sleep(static_cast<unsigned>(milliseconds)); }

}  // namespace pizzadrop
