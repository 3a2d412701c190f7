// One frame's drawing, side by side: the 447 × 632 background blended at
// (−16, −16) with opacity 120 and 128 pizzas drawn transparently, through
// putImage with the scalar reference and with the vector loops, through SDL's
// own blitter on the same work, and as plain memcpy of the same bytes, the
// floor that no drawing can beat.
//
//   draw_bench [benchmark flags]   the cases blend/…, sprites/… and frame/…
//   draw_bench --one-frame         draws exactly one frame and ends, for
//                                  scripts/count_instructions.sh
//
// PIZZADROP_DRAW_KERNELS=<name> makes the vector cases use that set (sse2,
// avx2, neon, reference) instead of the fastest one this processor runs.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "display/display.h"
#include "draw/blend_kernels.h"
#include "draw/draw.h"
#include "image/image.h"

// Where an instruction counter that watches the program from outside starts
// and stops counting (bench/qemu/count_plugin.c, for emulated builds).
extern "C" [[gnu::noinline]] void countingStarts() { asm volatile(""); }
extern "C" [[gnu::noinline]] void countingEnds() { asm volatile(""); }

namespace pizzadrop {
namespace {

constexpr int kScreenWidth = 415;
constexpr int kScreenHeight = 600;
constexpr int kBackgroundWidth = 447;
constexpr int kBackgroundHeight = 632;
constexpr int kPizzaWidth = 94;
constexpr int kPizzaHeight = 92;
constexpr int kPizzaCount = 128;         // as many as fall at once
constexpr float kBackgroundAt = -16.f;   // the shake's rest position
constexpr int kBackgroundOpacity = 120;
constexpr std::uint32_t kMagenta = 0xFFFF00FFu;

struct Position {
    float x, y;
};

// A clipped block as putImage draws it, for the memcpy floor.
struct Copy {
    std::size_t dstOffset, srcOffset, rowBytes;
    int rows;
    std::ptrdiff_t srcPitch;
};

struct Scene {
    Screen* screen = nullptr;
    Image* background = nullptr;
    Image* pizza = nullptr;
    std::vector<Position> pizzas;
    const draw::Kernels* vector = nullptr;
    Copy backgroundCopy{};
    std::vector<Copy> pizzaCopies;
    long backgroundPixels = 0;
    long pizzaPixels = 0;
    SDL_Surface* sdlScreen = nullptr;
    SDL_Surface* sdlBackground = nullptr;
    SDL_Surface* sdlPizza = nullptr;
};

Scene scene;

void setPixel(Image* image, int x, int y, std::uint32_t v) {
    std::memcpy(image->pixels() + y * image->pitch() + x * 4, &v, 4);
}

// A background with smooth colour, some grain and a scattering of magenta
// specks that must stay undrawn; a pizza that is a disc on magenta.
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
            setPixel(scene.background, x, y, speck ? kMagenta : 0xFF000000u | r << 16 | g << 8 | b);
        }
    }
    for (int y = 0; y < kPizzaHeight; ++y) {
        for (int x = 0; x < kPizzaWidth; ++x) {
            const double dx = x - kPizzaWidth / 2.0 + 0.5;
            const double dy = y - kPizzaHeight / 2.0 + 0.5;
            const double r = std::sqrt(dx * dx + dy * dy);
            const std::uint32_t cheese = 0xFFE8B040u - (static_cast<std::uint32_t>(r) << 8);
            setPixel(scene.pizza, x, y, r < kPizzaHeight / 2.0 ? cheese : kMagenta);
        }
    }
}

// putImage's rounding and clipping, once, for the memcpy cases.
Copy clippedCopy(const Image* image, Position at, long& pixels) {
    auto round = [](float v) { return static_cast<int>(draw::roundHalfAwayFromZero(v)); };
    int x0 = round(at.x), y0 = round(at.y), w = image->width(), h = image->height(), sx = 0, sy = 0;
    if (y0 < 0) sy = -y0, h += y0, y0 = 0;
    if (y0 + h > kScreenHeight) h = kScreenHeight - y0;
    if (x0 < 0) sx = -x0, w += x0, x0 = 0;
    if (x0 + w > kScreenWidth) w = kScreenWidth - x0;
    if (w <= 0 || h <= 0) return Copy{0, 0, 0, 0, 0};
    pixels += static_cast<long>(w) * h;
    return Copy{static_cast<std::size_t>(y0 * scene.screen->pitch + x0 * 4),
                static_cast<std::size_t>(sy * image->pitch() + sx * 4), static_cast<std::size_t>(w) * 4, h,
                image->pitch()};
}

bool setUp() {
    if (openScreen(kScreenWidth, kScreenHeight, 32, 0, 0, 0) != 0) return false;
    scene.screen = openedScreen();
    scene.background = createImage(kBackgroundWidth, kBackgroundHeight);
    scene.pizza = createImage(kPizzaWidth, kPizzaHeight);
    if (scene.background == nullptr || scene.pizza == nullptr) return false;
    paintPictures();

    const char* forced = std::getenv("PIZZADROP_DRAW_KERNELS");
    scene.vector = forced != nullptr ? draw::kernelsNamed(forced) : &draw::vectorKernels();
    if (scene.vector == nullptr || !scene.vector->runsHere()) {
        std::fprintf(stderr, "draw_bench: no kernel set '%s' runs here\n", forced);
        return false;
    }

    // Pizza centres spread evenly over the Screen, so that some hang over
    // each edge as they do while falling in and out.
    std::uint32_t seed = 7;
    for (int i = 0; i < kPizzaCount; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float cx = static_cast<float>((seed >> 8) % (kScreenWidth * 16)) / 16.f;
        seed = seed * 1664525u + 1013904223u;
        const float cy = static_cast<float>((seed >> 8) % (kScreenHeight * 16)) / 16.f;
        scene.pizzas.push_back({cx - 47.f, cy - 46.f});
    }
    scene.backgroundCopy = clippedCopy(scene.background, {kBackgroundAt, kBackgroundAt}, scene.backgroundPixels);
    for (const Position& p : scene.pizzas) scene.pizzaCopies.push_back(clippedCopy(scene.pizza, p, scene.pizzaPixels));

    // SDL on the very same pixels: a blended, colour-keyed background with
    // alpha modulation 121 (the weight of opacity 120), colour-keyed pizzas.
    scene.sdlScreen = SDL_CreateRGBSurfaceWithFormatFrom(scene.screen->pixels.data(), kScreenWidth, kScreenHeight, 32,
                                                         scene.screen->pitch, SDL_PIXELFORMAT_ARGB8888);
    scene.sdlBackground = SDL_CreateRGBSurfaceWithFormatFrom(scene.background->pixels(), kBackgroundWidth,
                                                             kBackgroundHeight, 32, scene.background->pitch(),
                                                             SDL_PIXELFORMAT_ARGB8888);
    scene.sdlPizza = SDL_CreateRGBSurfaceWithFormatFrom(scene.pizza->pixels(), kPizzaWidth, kPizzaHeight, 32,
                                                        scene.pizza->pitch(), SDL_PIXELFORMAT_ARGB8888);
    if (scene.sdlScreen == nullptr || scene.sdlBackground == nullptr || scene.sdlPizza == nullptr) return false;
    SDL_SetSurfaceBlendMode(scene.sdlBackground, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceAlphaMod(scene.sdlBackground, kBackgroundOpacity + 1);
    SDL_SetColorKey(scene.sdlBackground, SDL_TRUE, kMagenta);
    SDL_SetSurfaceBlendMode(scene.sdlPizza, SDL_BLENDMODE_NONE);
    SDL_SetColorKey(scene.sdlPizza, SDL_TRUE, kMagenta);
    return true;
}

// ---- the four ways of drawing ------------------------------------------------

void backgroundWith(const draw::Kernels& k) {
    draw::putImageWith(k, kBackgroundAt, kBackgroundAt, scene.background, PutMode::Blend, kBackgroundOpacity);
}
void pizzasWith(const draw::Kernels& k) {
    for (const Position& p : scene.pizzas) draw::putImageWith(k, p.x, p.y, scene.pizza, PutMode::Transparent, -1);
}

void backgroundSdl() {
    SDL_Rect at{static_cast<int>(kBackgroundAt), static_cast<int>(kBackgroundAt), 0, 0};
    SDL_BlitSurface(scene.sdlBackground, nullptr, scene.sdlScreen, &at);
}
void pizzasSdl() {
    for (const Position& p : scene.pizzas) {
        SDL_Rect at{static_cast<int>(draw::roundHalfAwayFromZero(p.x)), static_cast<int>(draw::roundHalfAwayFromZero(p.y)),
                    0, 0};
        SDL_BlitSurface(scene.sdlPizza, nullptr, scene.sdlScreen, &at);
    }
}

void copyBlock(const Copy& c, const Image* image) {
    std::uint8_t* dst = scene.screen->pixels.data() + c.dstOffset;
    const std::uint8_t* src = image->pixels() + c.srcOffset;
    for (int j = 0; j < c.rows; ++j, dst += scene.screen->pitch, src += c.srcPitch) std::memcpy(dst, src, c.rowBytes);
}
void backgroundMemcpy() { copyBlock(scene.backgroundCopy, scene.background); }
void pizzasMemcpy() {
    for (const Copy& c : scene.pizzaCopies) copyBlock(c, scene.pizza);
}

// ---- cases --------------------------------------------------------------------

double threadNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

enum Part { Background = 1, Pizzas = 2, Frame = 3 };

template <typename DrawBackground, typename DrawPizzas>
void runCase(benchmark::State& state, Part part, DrawBackground background, DrawPizzas pizzas) {
    // Processor time of this thread: the machine may be shared, and time
    // spent descheduled says nothing about the drawing.
    const double start = threadNanoseconds();
    for (auto _ : state) {
        if (part & Background) background();
        if (part & Pizzas) pizzas();
        benchmark::ClobberMemory();
    }
    const double elapsed = threadNanoseconds() - start;
    const long pixels = (part & Background ? scene.backgroundPixels : 0) + (part & Pizzas ? scene.pizzaPixels : 0);
    state.counters["px"] = static_cast<double>(pixels);
    state.counters["ns/px"] = elapsed / (static_cast<double>(pixels) * static_cast<double>(state.iterations()));
}

// The least disturbed of the repetitions, on a machine that may be shared.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void registerCases() {
    const std::pair<const char*, Part> parts[] = {{"blend", Background}, {"sprites", Pizzas}, {"frame", Frame}};
    for (const auto& [name, part] : parts) {
        const std::string prefix = std::string(name) + "/";
        const Part p = part;
        benchmark::RegisterBenchmark((prefix + "reference").c_str(), [p](benchmark::State& s) {
            runCase(s, p, [] { backgroundWith(draw::kReferenceKernels); }, [] { pizzasWith(draw::kReferenceKernels); });
        })->ComputeStatistics("min", fastest);
        benchmark::RegisterBenchmark((prefix + "vector").c_str(), [p](benchmark::State& s) {
            runCase(s, p, [] { backgroundWith(*scene.vector); }, [] { pizzasWith(*scene.vector); });
            s.SetLabel(scene.vector->name);
        })->ComputeStatistics("min", fastest);
        benchmark::RegisterBenchmark((prefix + "sdl").c_str(), [p](benchmark::State& s) {
            runCase(s, p, backgroundSdl, pizzasSdl);
        })->ComputeStatistics("min", fastest);
        benchmark::RegisterBenchmark((prefix + "memcpy").c_str(), [p](benchmark::State& s) {
            runCase(s, p, backgroundMemcpy, pizzasMemcpy);
        })->ComputeStatistics("min", fastest);
    }
}

// Exactly one frame as the scene draws it, for counting instructions: the
// frame's own lock level, the background, the pizzas, the release over the
// whole Screen; with the set of loops chosen above.
[[gnu::noinline]] void drawOneFrame() {
    lockScreen();
    draw::putImageWith(*scene.vector, kBackgroundAt, kBackgroundAt, scene.background, PutMode::Blend,
                       kBackgroundOpacity);
    for (const Position& p : scene.pizzas)
        draw::putImageWith(*scene.vector, p.x, p.y, scene.pizza, PutMode::Transparent, -1);
    unlockScreen(-1, -1);
}

}  // namespace
}  // namespace pizzadrop

int main(int argc, char** argv) {
    using namespace pizzadrop;
    setenv("SDL_VIDEODRIVER", "dummy", 0);  // no window needed, only the Screen and its lock
    if (!setUp()) return 1;
    if (argc == 2 && std::string(argv[1]) == "--one-frame") {
        countingStarts();
        drawOneFrame();
        countingEnds();
        closeScreen();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerCases();
    // Held for the whole run, as the frame loop holds it while drawing: the
    // display thread waits instead of copying the Screen in the middle of a
    // measurement.
    lockScreen();
    benchmark::RunSpecifiedBenchmarks();
    unlockScreen(1, 0);
    benchmark::Shutdown();
    closeScreen();
    return 0;
}
