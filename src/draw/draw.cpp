#include "draw/draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "display/display.h"
#include "draw/blend_kernels.h"
#include "draw/pixel_rules.h"

namespace pizzadrop {
namespace {

constexpr int kDone = 0;     // carried out, also when nothing showed
constexpr int kRefused = 1;  // no Screen, no usable Image, or an unknown mode

constexpr int kMaxOpacity = 255;  // the blend weight opacity + 1 is at most 256
// Rounded positions are clamped to this before they become integers: a block
// at most 2^31 pixels wide starting this far out never reaches the Screen,
// and x0 + width cannot overflow 64 bits.
constexpr double kFarAway = 1099511627776.0;  // 2^40

// The last blend, so that a repeat of it can be skipped (scene's thread,
// under the Screen lock). A blend is a function of its source's pixels, its
// rounded position, its opacity and the Screen it lands on, and its output
// is the Screen it leaves. So when one changed no pixel, the same blend onto
// the Screen it left changes none either: that is the only case skipped. The
// Image's version stands for its pixels and size, the Screen's count of
// writes for everything else that could have touched the Screen in between,
// another drawing, a new Screen, a direct write. A blend that reaches its
// fixed point only slowly keeps running until one pass of it changes nothing.
// Only a repeat is asked whether it changed anything: one that is not (the
// table shakes, a pizza drew in between) is taken as changing pixels, which
// spares the looking while pizzas fall and costs one more full blend when
// the table comes to rest.
struct LastBlend {
    bool known = false;
    std::uint64_t imageVersion = 0;
    std::int64_t x = 0;  // before clipping
    std::int64_t y = 0;
    int opacity = 0;
    bool changedPixels = true;
    std::uint64_t screenWritesAfter = 0;
};
LastBlend lastBlend;
std::uint64_t blendsSkipped = 0;

// The same blend as the last one, onto the Screen it left.
bool repeatsLastBlend(const Image& image, std::int64_t x, std::int64_t y, int opacity) {
    return workSkips() && lastBlend.known && lastBlend.imageVersion == image.version && lastBlend.x == x &&
           lastBlend.y == y && lastBlend.opacity == opacity && lastBlend.screenWritesAfter == screenWrites();
}

// The rounded position as an integer, or false for NaN and the infinities,
// which lie outside the Screen like any other far-away position.
bool pixelPosition(float v, std::int64_t& out) {
    const double r = draw::roundHalfAwayFromZero(v);
    if (!std::isfinite(r)) return false;
    out = static_cast<std::int64_t>(std::clamp(r, -kFarAway, kFarAway));
    return true;
}

}  // namespace

double draw::roundHalfAwayFromZero(float v) {
    // The half is added in double, where it is exact for every float that is
    // not already a whole number; in float, 0.49999997 + 0.5 would round up.
    const double d = v;
    return d > 0.0 ? std::trunc(d + 0.5) : std::trunc(d - 0.5);
}

int draw::putImageWith(const Kernels& kernels, float x, float y, const Image* image, PutMode mode,
                       int opacity) {
    Screen* screen = openedScreen();
    if (screen == nullptr) return kRefused;
    if (image == nullptr || image->block == nullptr) return kRefused;
    if (mode != PutMode::Transparent && mode != PutMode::Blend) return kRefused;
    if (image->bpp() != static_cast<std::uint32_t>(screen->bytesPerPixel)) return kRefused;
    if (image->width() == 0 || image->height() == 0) return kDone;
    // A raw file may have written any header over the block: the rows are
    // walked only when they are 4-byte pixels that fit inside it.
    if (!imageLayoutValid(*image)) return kRefused;

    std::int64_t x0 = 0;
    std::int64_t y0 = 0;
    if (!pixelPosition(x, x0) || !pixelPosition(y, y0)) return kDone;
    std::int64_t w = image->width();
    std::int64_t h = image->height();
    const std::int64_t screenWidth = screen->width;
    const std::int64_t screenHeight = screen->height;

    // Wholly outside: no lock is taken and no line is marked.
    if (x0 + w <= 0 || x0 >= screenWidth || y0 + h <= 0 || y0 >= screenHeight) return kDone;
    const std::int64_t atX = x0;
    const std::int64_t atY = y0;

    std::int64_t sx = 0;
    std::int64_t sy = 0;
    if (y0 < 0) {
        sy = -y0;
        h += y0;
        y0 = 0;
    }
    if (y0 + h > screenHeight) h = screenHeight - y0;
    if (x0 < 0) {
        sx = -x0;
        w += x0;
        x0 = 0;
    }
    if (x0 + w > screenWidth) w = screenWidth - x0;

    // Inside the frame loop this level only counts; on its own it keeps the
    // display thread from showing a half-drawn block.
    lockScreen();
    const draw::Block block{
        screen->pixels.data() + y0 * screen->pitch + x0 * draw::kPixelBytes,
        screen->pitch,
        image->pixels() + sy * image->pitch() + sx * draw::kPixelBytes,
        image->pitch(),
        static_cast<int>(w),
        static_cast<int>(h),
    };
    const int blendOpacity = std::clamp(opacity, 0, kMaxOpacity);
    bool changed = true;
    if (mode == PutMode::Blend) {
        const bool repeat = repeatsLastBlend(*image, atX, atY, blendOpacity);
        if (repeat && !lastBlend.changedPixels) {
            changed = false;
            ++blendsSkipped;
        } else {
            changed = kernels.blend(block, blendOpacity, repeat);
        }
    } else {
        kernels.transparent(block);
    }
    // The block's lines are marked whatever was written, mask pixels and
    // opacity 0 included; a blend that changed nothing does not count as a
    // write.
    markDrawnLines(static_cast<int>(y0), static_cast<int>(h), changed);
    if (mode == PutMode::Blend) lastBlend = {true, image->version, atX, atY, blendOpacity, changed, screenWrites()};
    unlockScreen(1, 0);
    return kDone;
}

bool blendChangesNothing(float x, float y, const Image* image, int opacity) {
    std::int64_t atX = 0;
    std::int64_t atY = 0;
    if (image == nullptr || !pixelPosition(x, atX) || !pixelPosition(y, atY)) return false;
    lockScreen();
    const bool skipped = repeatsLastBlend(*image, atX, atY, std::clamp(opacity, 0, kMaxOpacity)) &&
                         !lastBlend.changedPixels;
    unlockScreen(1, 0);
    return skipped;
}

std::uint64_t draw::repeatedBlendsSkipped() { return blendsSkipped; }

int putImage(float x, float y, const Image* image, PutMode mode, int opacity) {
    return draw::putImageWith(draw::vectorKernels(), x, y, image, mode, opacity);
}

}  // namespace pizzadrop
