#pragma once

namespace pizzadrop {

// Seconds on a steady clock whose zero is the system's start. The product is
// kept in extended precision; callers round it when they store it.
long double clockSeconds();

// Suspends the calling thread for at least the given milliseconds; returns 0.
int pause(int milliseconds);

}  // namespace pizzadrop
