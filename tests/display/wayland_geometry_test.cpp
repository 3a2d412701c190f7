// How the Wayland window's buffer maps to the output: at every scale a
// compositor reports, each Screen pixel is an exact f × f block of device
// pixels, the buffer maps 1:1 onto the output's pixels through the
// viewport, the padding is as small as the output's pixel grid allows, and
// the pointer maps back to the Screen pixel under it.

#include <gtest/gtest.h>

#include <numeric>

#include "display/wayland/geometry.h"

namespace pizzadrop::display::wayland {
namespace {

constexpr Size kScreen{415, 600};

struct GeometryCase {
    const char* what;
    int numerator;  // n/120 device pixels a logical pixel
    int f;
    bool offered;   // the compositor has wp_viewporter
    Size logical;
    Size buffer;
    int bufferScale;
    bool viewport;  // the viewport maps the buffer
};

constexpr GeometryCase kGeometry[] = {
    {"100 %: no viewport needed", 120, 1, true, {415, 600}, {415, 600}, 1, false},
    {"125 %: f 1, sizes divide", 150, 1, true, {332, 480}, {415, 600}, 1, true},
    {"150 %: f 2, one column of padding", 180, 2, true, {554, 800}, {831, 1200}, 1, true},
    {"175 %: f 2", 210, 2, true, {476, 688}, {833, 1204}, 1, true},
    {"225 %: f 2", 270, 2, true, {372, 536}, {837, 1206}, 1, true},
    {"200 %: buffer scale 2, no viewport needed", 240, 2, true, {415, 600}, {830, 1200}, 2, false},
    {"300 %: buffer scale 3", 360, 3, true, {415, 600}, {1245, 1800}, 3, false},
    {"200 % with f lowered to 1: a column of padding", 240, 1, true, {208, 300}, {416, 600}, 1, true},
    {"300 % with f lowered to 2", 360, 2, true, {277, 400}, {831, 1200}, 1, true},
    {"150 % with f lowered to 1", 180, 1, true, {278, 400}, {417, 600}, 1, true},
    {"no viewport at 200 %: buffer scale 2", 240, 2, false, {415, 600}, {830, 1200}, 2, false},
    {"no viewport, f lowered to 1 at 200 %: the compositor scales", 240, 1, false, {415, 600}, {415, 600}, 1, false},
    {"no viewport at 150 %: buffer scale f", 180, 2, false, {415, 600}, {830, 1200}, 2, false},
};

TEST(WaylandGeometry, TheBufferMapsOneToOneOntoDevicePixelsWithTheLeastPadding) {
    for (const GeometryCase& c : kGeometry) {
        SCOPED_TRACE(c.what);
        const SurfaceGeometry g = surfaceGeometry(kScreen, c.f, c.numerator, c.offered);
        EXPECT_EQ(g.logical.width, c.logical.width);
        EXPECT_EQ(g.logical.height, c.logical.height);
        EXPECT_EQ(g.buffer.width, c.buffer.width);
        EXPECT_EQ(g.buffer.height, c.buffer.height);
        EXPECT_EQ(g.bufferScale, c.bufferScale);
        EXPECT_EQ(g.viewport, c.viewport);
        // The picture fits, and with a viewport the logical size spans
        // exactly the buffer's device pixels; one step less would not hold it.
        EXPECT_GE(g.buffer.width, kScreen.width * c.f);
        EXPECT_GE(g.buffer.height, kScreen.height * c.f);
        if (g.viewport) {
            EXPECT_EQ(g.logical.width * c.numerator, g.buffer.width * 120);
            EXPECT_EQ(g.logical.height * c.numerator, g.buffer.height * 120);
            const int step = 120 / std::gcd(c.numerator, 120);
            EXPECT_LT((g.logical.width - step) * c.numerator, kScreen.width * c.f * 120);
            EXPECT_LT((g.logical.height - step) * c.numerator, kScreen.height * c.f * 120);
        }
    }
}

struct PointerCase {
    const char* what;
    int fixed;  // 1/256 logical pixels
    int numerator;
    int f;
    int screen;
};

constexpr PointerCase kPointer[] = {
    {"the origin", 0, 180, 2, 0},
    {"150 %, f 2: device pixel 1.999 is still Screen pixel 0", 341, 180, 2, 0},
    {"150 %, f 2: device pixel 2.002 is Screen pixel 1", 342, 180, 2, 1},
    {"150 %, f 2: the last column of the picture", 553 * 256 + 85, 180, 2, 414},
    {"150 %, f 2: the padding column lies right of the Screen", 553 * 256 + 86, 180, 2, 415},
    {"a captured pointer a hair left of the window", -1, 180, 2, -1},
    {"a captured pointer one logical pixel left", -256, 180, 2, -1},
    {"a captured pointer past Screen pixel -2", -683, 180, 2, -3},
    {"buffer scale 2: one logical pixel a Screen pixel", 414 * 256 + 255, 240, 2, 414},
    {"buffer scale 2 left of the window", -1, 240, 2, -1},
    {"100 %", 100 * 256 + 128, 120, 1, 100},
    {"200 % with f lowered to 1: two Screen pixels a logical pixel", 100 * 256 + 128, 240, 1, 201},
    {"300 %, f 3", 7 * 256 + 255, 360, 3, 7},
    {"125 %, f 1", 4 * 256, 150, 1, 5},
    {"125 %, f 1, just below", 4 * 256 - 1, 150, 1, 4},
};

TEST(WaylandGeometry, ThePointerMapsToTheScreenPixelUnderItByTheFloorRule) {
    for (const PointerCase& c : kPointer)
        EXPECT_EQ(screenCoordinate(c.fixed, c.numerator, c.f), c.screen) << c.what;
}

TEST(WaylandGeometry, WithoutAViewportThePointerSpansBufferScaleDevicePixelsALogicalPixel) {
    const SurfaceGeometry plain = surfaceGeometry(kScreen, 2, 360, false);
    EXPECT_EQ(pointerNumerator(plain, 360), 240);
    const SurfaceGeometry viewed = surfaceGeometry(kScreen, 2, 360, true);
    EXPECT_EQ(pointerNumerator(viewed, 360), 360);
}

}  // namespace
}  // namespace pizzadrop::display::wayland
