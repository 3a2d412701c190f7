#pragma once

namespace pizzadrop {

// Extended-precision intermediates (x87 at a 64-bit significand), rounding to
// nearest with ties to even, every floating-point exception masked.
void setUpFloatingPoint();

// Registers an action that endProgram runs before the process ends. The same
// action registered twice runs once.
void addExitAction(void (*action)());

// Runs the exit actions, then ends the process with the code.
[[noreturn]] void endProgram(int exitCode);

}  // namespace pizzadrop
