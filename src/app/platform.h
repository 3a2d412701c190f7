#pragma once

// What each platform and processor give the floating-point set-up, in files
// of their own that the build picks. Not part of the module's public header.

namespace pizzadrop {

// The platform's (float_setup_<platform>.cpp): every floating-point
// exception masked, so that invalid operations give NaNs, not faults.
void maskFloatingPointExceptions();

// The processor's: long double intermediates at a 64-bit significand,
// rounding to nearest, every exception masked, on the x87
// (long_double_x87.cpp); nothing to set where long double is already wide
// enough (long_double_plain.cpp).
void setUpLongDouble();

}  // namespace pizzadrop
