/*
 * Puts the calling thread to sleep for the given milliseconds through the standard library's
 * sleep_for.
 */
#include "timing/platform.h"

#include <chrono>
#include <thread>

namespace pizzadrop {

// The sleep lasts at least the time asked; zero or a negative count returns at once.
void sleepMilliseconds(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace pizzadrop
