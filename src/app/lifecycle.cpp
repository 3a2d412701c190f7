#include "app/app.h"

#include <array>
#include <cfenv>
#include <cstdlib>

#include "app/platform.h"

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
    maskFloatingPointExceptions();
    setUpLongDouble();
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
