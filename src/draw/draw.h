#pragma once

#include "image/image.h"

namespace pizzadrop {

enum class PutMode : int { Transparent = 0, Blend = 9 };

// Draws the whole Image with its top-left pixel at (x, y), clipped to the
// Screen. 0 when carried out (also when nothing showed), 1 when refused.
int putImage(float x, float y, const Image* image, PutMode mode, int opacity);

// Whether putImage of this blend would change no pixel and write nothing:
// it repeats the last blend, at the same place, onto the Screen that blend
// left, and that blend changed nothing. False whenever that is not known.
bool blendChangesNothing(float x, float y, const Image* image, int opacity);

}  // namespace pizzadrop
