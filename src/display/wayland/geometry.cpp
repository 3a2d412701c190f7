#include "display/wayland/geometry.h"

#include <numeric>

namespace pizzadrop::display::wayland {
namespace {

constexpr std::int64_t kUnit = 120;  // the fractional-scale protocol's denominator

// The smallest multiple of step whose device size (× n / 120) is at least
// the picture's extent in device pixels.
int logicalExtent(int device, int numerator, std::int64_t step) {
    const std::int64_t wanted = static_cast<std::int64_t>(device) * kUnit;  // L · n >= device · 120
    const std::int64_t per = static_cast<std::int64_t>(numerator) * step;
    return static_cast<int>((wanted + per - 1) / per * step);
}

std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

SurfaceGeometry surfaceGeometry(Size screen, int f, int numerator, bool viewport) {
    SurfaceGeometry g;
    if (f < 1) f = 1;
    // Where the output's scale is the factor itself, the buffer scale says
    // it all and no viewport is needed.
    if (!viewport || numerator <= 0 || numerator == static_cast<int>(kUnit) * f) {
        g.buffer = {screen.width * f, screen.height * f};
        g.logical = screen;
        g.bufferScale = f;
        return g;
    }
    const std::int64_t step = kUnit / std::gcd(static_cast<std::int64_t>(numerator), kUnit);
    g.viewport = true;
    g.logical = {logicalExtent(screen.width * f, numerator, step), logicalExtent(screen.height * f, numerator, step)};
    g.buffer = {static_cast<int>(g.logical.width * static_cast<std::int64_t>(numerator) / kUnit),
                static_cast<int>(g.logical.height * static_cast<std::int64_t>(numerator) / kUnit)};
    return g;
}

int pointerNumerator(const SurfaceGeometry& geometry, int numerator) {
    return geometry.viewport ? numerator : static_cast<int>(kUnit) * geometry.bufferScale;
}

int screenCoordinate(std::int32_t fixed, int numerator, int f) {
    if (f < 1) f = 1;
    return static_cast<int>(floorDivide(static_cast<std::int64_t>(fixed) * numerator, 256 * kUnit * f));
}

}  // namespace pizzadrop::display::wayland
