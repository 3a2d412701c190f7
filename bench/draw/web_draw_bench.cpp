// One frame's drawing in WebAssembly, run under node: the 447 × 632
// background blended at (−16, −16) with opacity 120 and 128 pizzas drawn
// transparently, through putImage with the scalar reference and with the
// SIMD128 loops, and as a plain memory copy of the same bytes, the floor that
// no drawing can beat. The same work as draw_bench, which needs Google
// Benchmark; here each case is timed in batches and the median batch is
// reported.
//
//   node --no-experimental-fetch build-wasm/bench/web_draw_bench.js

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/display.h"
#include "draw/blend_kernels.h"
#include "draw/draw.h"
#include "image/image.h"

namespace pizzadrop {
namespace {

constexpr int kScreenWidth = 415;
constexpr int kScreenHeight = 600;
constexpr int kBackgroundWidth = 447;
constexpr int kBackgroundHeight = 632;
constexpr int kPizzaWidth = 94;
constexpr int kPizzaHeight = 92;
constexpr int kPizzaCount = 128;        // as many as fall at once
constexpr float kBackgroundAt = -16.f;  // the shake's rest position
constexpr int kBackgroundOpacity = 120;
constexpr std::uint32_t kMagenta = 0xFFFF00FFu;
constexpr int kBatches = 31;                 // the median of these is reported
constexpr double kBatchSeconds = 0.02;       // each batch repeats the work this long at least

struct Position {
    float x, y;
};

// A clipped block as putImage draws it, for the memory copy.
struct Copy {
    std::size_t dstOffset, srcOffset, rowBytes;
    int rows;
    std::ptrdiff_t srcPitch;
};

Screen* screen = nullptr;
Image* background = nullptr;
Image* pizza = nullptr;
std::vector<Position> pizzas;
Copy backgroundCopy{};
std::vector<Copy> pizzaCopies;
long backgroundPixels = 0;
long pizzaPixels = 0;

void setPixel(Image* image, int x, int y, std::uint32_t v) { std::memcpy(image->pixels() + y * image->pitch() + x * 4, &v, 4); }

// The pictures of draw_bench: a background with smooth colour, grain and
// magenta specks that must stay undrawn; a pizza that is a disc on magenta.
void paintPictures() {
    std::uint32_t seed = 1;
    for (int y = 0; y < kBackgroundHeight; ++y) {
        for (int x = 0; x < kBackgroundWidth; ++x) {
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
            const double dx = x - kPizzaWidth / 2.0 + 0.5;
            const double dy = y - kPizzaHeight / 2.0 + 0.5;
            const double r = std::sqrt(dx * dx + dy * dy);
            const std::uint32_t cheese = 0xFFE8B040u - (static_cast<std::uint32_t>(r) << 8);
            setPixel(pizza, x, y, r < kPizzaHeight / 2.0 ? cheese : kMagenta);
        }
    }
}

Copy clippedCopy(const Image* image, Position at, long& pixels) {
    auto round = [](float v) { return static_cast<int>(draw::roundHalfAwayFromZero(v)); };
    int x0 = round(at.x), y0 = round(at.y), w = image->width(), h = image->height(), sx = 0, sy = 0;
    if (y0 < 0) sy = -y0, h += y0, y0 = 0;
    if (y0 + h > kScreenHeight) h = kScreenHeight - y0;
    if (x0 < 0) sx = -x0, w += x0, x0 = 0;
    if (x0 + w > kScreenWidth) w = kScreenWidth - x0;
    if (w <= 0 || h <= 0) return Copy{0, 0, 0, 0, 0};
    pixels += static_cast<long>(w) * h;
    return Copy{static_cast<std::size_t>(y0 * screen->pitch + x0 * 4), static_cast<std::size_t>(sy * image->pitch() + sx * 4),
                static_cast<std::size_t>(w) * 4, h, image->pitch()};
}

bool setUp() {
    if (openScreen(kScreenWidth, kScreenHeight, 32, 0, 0, 0) != 0) return false;
    screen = openedScreen();
    background = createImage(kBackgroundWidth, kBackgroundHeight);
    pizza = createImage(kPizzaWidth, kPizzaHeight);
    if (background == nullptr || pizza == nullptr) return false;
    paintPictures();
    std::uint32_t seed = 7;
    for (int i = 0; i < kPizzaCount; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float cx = static_cast<float>((seed >> 8) % (kScreenWidth * 16)) / 16.f;
        seed = seed * 1664525u + 1013904223u;
        const float cy = static_cast<float>((seed >> 8) % (kScreenHeight * 16)) / 16.f;
        pizzas.push_back({cx - 47.f, cy - 46.f});
    }
    backgroundCopy = clippedCopy(background, {kBackgroundAt, kBackgroundAt}, backgroundPixels);
    for (const Position& p : pizzas) pizzaCopies.push_back(clippedCopy(pizza, p, pizzaPixels));
    return true;
}

void copyBlock(const Copy& c, const Image* image) {
    std::uint8_t* dst = screen->pixels.data() + c.dstOffset;
    const std::uint8_t* src = image->pixels() + c.srcOffset;
    for (int j = 0; j < c.rows; ++j, dst += screen->pitch, src += c.srcPitch) std::memcpy(dst, src, c.rowBytes);
}

enum Part { Background = 1, Pizzas = 2, Frame = 3 };
enum Way { Reference, Simd128, MemoryCopy };

void draw(Part part, Way way) {
    const draw::Kernels* kernels = way == Reference ? &draw::kReferenceKernels : draw::kernelsNamed("simd128");
    if (part & Background) {
        if (way == MemoryCopy) copyBlock(backgroundCopy, background);
        else draw::putImageWith(*kernels, kBackgroundAt, kBackgroundAt, background, PutMode::Blend, kBackgroundOpacity);
    }
    if (part & Pizzas) {
        for (std::size_t i = 0; i < pizzas.size(); ++i) {
            if (way == MemoryCopy) copyBlock(pizzaCopies[i], pizza);
            else draw::putImageWith(*kernels, pizzas[i].x, pizzas[i].y, pizza, PutMode::Transparent, -1);
        }
    }
}

// Median seconds for one drawing of the part.
double measure(Part part, Way way) {
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    long repeats = 1;
    for (;;) {  // enough repeats for a batch to last its time
        const auto start = Clock::now();
        for (long i = 0; i < repeats; ++i) draw(part, way);
        if (seconds(Clock::now() - start) >= kBatchSeconds) break;
        repeats *= 2;
    }
    std::vector<double> batches;
    for (int b = 0; b < kBatches; ++b) {
        const auto start = Clock::now();
        for (long i = 0; i < repeats; ++i) draw(part, way);
        batches.push_back(seconds(Clock::now() - start) / static_cast<double>(repeats));
    }
    std::nth_element(batches.begin(), batches.begin() + kBatches / 2, batches.end());
    return batches[kBatches / 2];
}

}  // namespace
}  // namespace pizzadrop

int main() {
    using namespace pizzadrop;
    if (!setUp() || draw::kernelsNamed("simd128") == nullptr) {
        std::fprintf(stderr, "web_draw_bench: no Screen, or no SIMD128 loops in this build\n");
        return 1;
    }
    // Held for the whole run, as the frame loop holds it while drawing.
    lockScreen();
    const struct {
        const char* name;
        Part part;
        long pixels;
    } parts[] = {{"blend", Background, backgroundPixels}, {"sprites", Pizzas, pizzaPixels},
                 {"frame", Frame, backgroundPixels + pizzaPixels}};
    std::printf("%-8s %12s %12s %12s %10s %10s\n", "case", "reference", "simd128", "memcpy", "ref/simd", "simd/copy");
    for (const auto& p : parts) {
        const double reference = measure(p.part, Reference);
        const double simd = measure(p.part, Simd128);
        const double copy = measure(p.part, MemoryCopy);
        std::printf("%-8s %9.1f us %9.1f us %9.1f us %9.2fx %9.2fx\n", p.name, reference * 1e6, simd * 1e6,
                    copy * 1e6, reference / simd, simd / copy);
        std::printf("%-8s %9.3f ns %9.3f ns %9.3f ns   (a pixel, %ld pixels)\n", "", reference * 1e9 / p.pixels,
                    simd * 1e9 / p.pixels, copy * 1e9 / p.pixels, p.pixels);
    }
    unlockScreen(1, 0);
    closeScreen();
    return 0;
}
