#include "app/platform.h"

namespace pizzadrop {

// Without an x87, long double has a format of its own at least as wide as
// the x87's (binary128 on arm64 and in WebAssembly), rounded as the shared
// set-up says: nothing more to set.
void setUpLongDouble() {}

}  // namespace pizzadrop
