#include "app/platform.h"

#include <xmmintrin.h>

namespace pizzadrop {

// Windows starts every program with the SSE exceptions masked; mingw's C
// library has no fedisableexcept, so the control register says it here. The
// x87's own masks are long_double_x87.cpp's.
void maskFloatingPointExceptions() { _mm_setcsr(_mm_getcsr() | _MM_MASK_MASK); }

}  // namespace pizzadrop
