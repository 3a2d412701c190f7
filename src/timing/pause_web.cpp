#include "timing/platform.h"

#include <emscripten.h>

namespace pizzadrop {

// The page has one thread: a caller that waits gives it back to the browser,
// so the presentation passes and the input events run meanwhile. Asyncify's
// sleep unwinds the caller's stack to the event loop and winds it up again
// after the time, in a program built with Asyncify (the unit tests). The
// toy itself never pauses here: the browser's timer brings its frames.
void sleepMilliseconds(int milliseconds) { emscripten_sleep(static_cast<unsigned>(milliseconds)); }

}  // namespace pizzadrop
