#include "app/app.h"

#include <array>
#include <cfenv>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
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
#if defined(__x86_64__) || defined(__i386__)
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
