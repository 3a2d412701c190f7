#include "app/platform.h"

namespace pizzadrop {

// WebAssembly has no floating-point traps at all, and its C library no
// fedisableexcept: every exception is masked already.
void maskFloatingPointExceptions() {}

}  // namespace pizzadrop
