#pragma once

// How the Wayland window's buffer maps to the output, and the pointer back
// to the Screen: plain arithmetic, no connection needed.
//
// An output's scale comes as n/120 device pixels a logical pixel (the
// fractional-scale protocol's unit; a whole scale k is n = 120k). The
// buffer is in device pixels, each Screen pixel an f × f block of them, f
// the display thread's windowScale(). Where the compositor has a viewport
// for the surface, the surface is sized in logical pixels so that its
// buffer maps 1:1 onto device pixels: a logical size L spans L·n/120 device
// pixels, a whole number only for L a multiple of 120/gcd(n, 120). So L is
// the smallest such multiple that holds the picture, and the device pixels
// left over on the right and at the bottom are black padding. Without a
// viewport, or where the output's scale is f itself, the buffer is the
// picture at buffer scale f.

#include <cstdint>

#include "display/scale.h"

namespace pizzadrop::display::wayland {

struct SurfaceGeometry {
    Size logical;         // the surface's size: the viewport's destination, or the buffer's / bufferScale
    Size buffer;          // the buffer's size in device pixels, the picture (screen × f) at its top-left
    int bufferScale = 1;  // wl_surface.set_buffer_scale
    bool viewport = false;
};

// screen: the Screen's size; f: device pixels a Screen pixel spans (>= 1);
// numerator: the output's n/120 (> 0); viewport: whether the compositor
// offers wp_viewporter.
SurfaceGeometry surfaceGeometry(Size screen, int f, int numerator, bool viewport);

// A pointer coordinate in 1/256 logical pixels (wl_fixed_t) to the Screen
// pixel under it: floor(v · n / (256 · 120 · f)), exact in integers, also
// left of or above the window (negative v, while a button holds the
// pointer). numerator is the geometry's device pixels a logical pixel × 120:
// n with a viewport, 120 × bufferScale without.
int screenCoordinate(std::int32_t fixed, int numerator, int f);

// numerator for screenCoordinate: the device pixels a logical pixel spans in
// the geometry's buffer, × 120.
int pointerNumerator(const SurfaceGeometry& geometry, int numerator);

}  // namespace pizzadrop::display::wayland
