#pragma once

#include "image/image.h"

namespace pizzadrop {

enum class PutMode : int { Transparent = 0, Blend = 9 };

// Draws the whole Image with its top-left pixel at (x, y), clipped to the
// Screen. 0 when carried out (also when nothing showed), 1 when refused.
int putImage(float x, float y, const Image* image, PutMode mode, int opacity);

}  // namespace pizzadrop
