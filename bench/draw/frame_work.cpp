/*
 * Builds the fixed frame that the drawing benchmarks measure. setUpFrameWork opens the Screen,
 * paints a background and a pizza Image from a seeded generator, places the pizzas, and must run
 * before anything else here. For the background and each pizza it also precomputes a Copy block,
 * clipped to the Screen with putImage's rounding, and adds the drawn pixels to backgroundPixels or
 * pizzaPixels. copyBlock replays such a block row by row with memcpy, giving the memory-copy floor
 * for the same bytes.
 */
#include "frame_work.h"

#include <cmath>
#include <cstring>

#include "draw/blend_kernels.h"

namespace pizzadrop::bench {
namespace {

void setPixel(Image* image, int x, int y, std::uint32_t v) {
    std::memcpy(image->pixels() + y * image->pitch() + x * 4, &v, 4);
}

// A background with smooth colour, some grain and a scattering of magenta
// specks that must stay undrawn; a pizza that is a disc on magenta.
void paintPictures(Image* background, Image* pizza) {
    std::uint32_t seed = 1;
    for (int y = 0; y < kBackgroundHeight; ++y) {
        for (int x = 0; x < kBackgroundWidth; ++x) {
            // A fixed linear congruential step from seed 1, so both pictures are the same on every
            // run; grain takes the top 4 bits (0 to 15), and about one pixel in a hundred becomes
            // a magenta speck.
            seed = seed * 1664525u + 1013904223u;
            const std::uint32_t grain = seed >> 28;
            const std::uint32_t r = (x * 255 / kBackgroundWidth + grain) & 0xFF;
            const std::uint32_t g = (y * 255 / kBackgroundHeight + grain) & 0xFF;
            const std::uint32_t b = ((x + y) & 0xFF) ^ grain;
            const bool speck = (seed >> 8) % 100 == 0;
            setPixel(background, x, y, speck ? kMagenta : 0xFF000000u | r << 16 | g << 8 | b);
        }
    }
    for (int y = 0; y < kPizzaHeight; ++y) {
        for (int x = 0; x < kPizzaWidth; ++x) {
            // Distances are taken from pixel centres, so x = 0 in the 94-wide pizza gives dx =
            // −46.5.
            const double dx = x - kPizzaWidth / 2.0 + 0.5;
            const double dy = y - kPizzaHeight / 2.0 + 0.5;
            const double r = std::sqrt(dx * dx + dy * dy);
            // Only pixels with r < 46 keep cheese, so at most 45 is taken from the green byte 0xB0
            // (176) and no borrow reaches red.
            const std::uint32_t cheese = 0xFFE8B040u - (static_cast<std::uint32_t>(r) << 8);
            setPixel(pizza, x, y, r < kPizzaHeight / 2.0 ? cheese : kMagenta);
        }
    }
}

// putImage's rounding and clipping, once, for the memory copy.
Copy clippedCopy(const Screen& screen, const Image* image, Position at, long& pixels) {
    auto round = [](float v) { return static_cast<int>(draw::roundHalfAwayFromZero(v)); };
    int x0 = round(at.x), y0 = round(at.y), w = image->width(), h = image->height(), sx = 0, sy = 0;
    // The background at (−16, −16) gives sy = 16 and h = 616, then h = 600; likewise w = 415, so
    // backgroundPixels is 249000.
    if (y0 < 0) sy = -y0, h += y0, y0 = 0;
    if (y0 + h > kScreenHeight) h = kScreenHeight - y0;
    if (x0 < 0) sx = -x0, w += x0, x0 = 0;
    if (x0 + w > kScreenWidth) w = kScreenWidth - x0;
    // A block wholly off the Screen gets zero rows, adds no pixels and makes copyBlock copy
    // nothing.
    if (w <= 0 || h <= 0) return Copy{0, 0, 0, 0, 0};
    pixels += static_cast<long>(w) * h;
    return Copy{static_cast<std::size_t>(y0 * screen.pitch + x0 * 4), static_cast<std::size_t>(sy * image->pitch() + sx * 4),
                static_cast<std::size_t>(w) * 4, h, image->pitch()};
}

}  // namespace

bool setUpFrameWork(FrameWork& work) {
    if (openScreen(kScreenWidth, kScreenHeight, 32, 0, 0, 0) != 0) return false;
    work.screen = openedScreen();
    work.background = createImage(kBackgroundWidth, kBackgroundHeight);
    work.pizza = createImage(kPizzaWidth, kPizzaHeight);
    if (work.background == nullptr || work.pizza == nullptr) return false;
    paintPictures(work.background, work.pizza);

    // Pizza centres spread evenly over the Screen, so that some hang over
    // each edge as they do while falling in and out.
    std::uint32_t seed = 7;
    for (int i = 0; i < kPizzaCount; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Centres lie in [0, 415) by sixteenths; subtracting about half the pizza size turns each
        // into the top-left corner.
        const float cx = static_cast<float>((seed >> 8) % (kScreenWidth * 16)) / 16.f;
        seed = seed * 1664525u + 1013904223u;
        const float cy = static_cast<float>((seed >> 8) % (kScreenHeight * 16)) / 16.f;
        work.pizzas.push_back({cx - 47.f, cy - 46.f});
    }
    work.backgroundCopy = clippedCopy(*work.screen, work.background, {kBackgroundAt, kBackgroundAt}, work.backgroundPixels);
    for (const Position& p : work.pizzas)
        work.pizzaCopies.push_back(clippedCopy(*work.screen, work.pizza, p, work.pizzaPixels));
    return true;
}

void copyBlock(const FrameWork& work, const Copy& copy, const Image* image) {
    std::uint8_t* dst = work.screen->pixels.data() + copy.dstOffset;
    const std::uint8_t* src = image->pixels() + copy.srcOffset;
    // The destination steps by the Screen's pitch and the source by the Image's, and each row
    // copies only the clipped rowBytes.
    for (int j = 0; j < copy.rows; ++j, dst += work.screen->pitch, src += copy.srcPitch) std::memcpy(dst, src, copy.rowBytes);
}

}  // namespace pizzadrop::bench
