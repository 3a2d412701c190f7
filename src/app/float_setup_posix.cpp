#include "app/platform.h"

#include <cfenv>

namespace pizzadrop {

// GNU C's fedisableexcept masks the exceptions of every unit the processor
// has (SSE and x87 alike, or the FPCR on arm64).
void maskFloatingPointExceptions() { fedisableexcept(FE_ALL_EXCEPT); }

}  // namespace pizzadrop
