#include "timing/platform.h"

#include <windows.h>

namespace pizzadrop {

// One Sleep. While the Screen is open the display back-end has the system's
// timer at 1 ms, so 18 ms are about 18, not two ticks of 15.6.
void sleepMilliseconds(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

}  // namespace pizzadrop
