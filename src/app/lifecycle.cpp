#include "app/app.h"

#include <array>
#include <cfenv>
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__) && (defined(__x86_64__) || defined(__i386__))
#include <fpu_control.h>
#elif defined(_WIN32)
#include <xmmintrin.h>
#endif

namespace pizzadrop {
namespace {

// The process has one exit action (closing the Screen); a few slots leave room
// without ever allocating.
constexpr std::size_t kMaxExitActions = 4;
std::array<void (*)(), kMaxExitActions> exitActions{};
std::size_t exitActionCount = 0;

}  // namespace

void setUpFloatingPoint() {
    std::fesetround(FE_TONEAREST);
    // WebAssembly has no floating-point traps at all, and its C library no
    // fedisableexcept: there every exception is masked already.
#if defined(__GLIBC__)
    fedisableexcept(FE_ALL_EXCEPT);  // invalid operations give NaNs, not faults
#endif
#if defined(_WIN32)
    // Windows starts every program with the SSE exceptions masked; mingw's C
    // library has no fedisableexcept, so the control register says it here.
    _mm_setcsr(_mm_getcsr() | _MM_MASK_MASK);
    // The x87 unit carries long double intermediates (mingw's long double is
    // the x87's): a 64-bit significand, round to nearest, every exception
    // masked. Precision control 11, rounding 00, the six mask bits set.
    std::uint16_t cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    cw = static_cast<std::uint16_t>((cw & ~0x0F00u) | 0x0300u | 0x3Fu);
    __asm__ volatile("fldcw %0" : : "m"(cw));
#elif defined(__x86_64__) || defined(__i386__)
    // The x87 unit carries long double intermediates: a 64-bit significand,
    // round to nearest, every exception masked.
    fpu_control_t cw;
    _FPU_GETCW(cw);
    cw = static_cast<fpu_control_t>((cw & ~(_FPU_EXTENDED | _FPU_RC_ZERO)) | _FPU_EXTENDED |
                                    _FPU_RC_NEAREST | 0x3F);
    _FPU_SETCW(cw);
#endif
}

void addExitAction(void (*action)()) {
    for (std::size_t i = 0; i < exitActionCount; ++i)
        if (exitActions[i] == action) return;
    if (exitActionCount < kMaxExitActions) exitActions[exitActionCount++] = action;
}

void endProgram(int exitCode) {
    // Latest first, as exit handlers run; each runs once even if an action
    // ends the program again.
    while (exitActionCount > 0) exitActions[--exitActionCount]();
    std::exit(exitCode);
}

}  // namespace pizzadrop
