// One frame's drawing (frame_work.h), side by side: through putImage with the scalar reference and with the vector loops, through SDL's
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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "display/display.h"
#include "draw/blend_kernels.h"
#include "draw/draw.h"
#include "frame_work.h"
#include "image/image.h"

// Where an instruction counter that watches the program from outside starts
// and stops counting (bench/qemu/count_plugin.c, for emulated builds).
extern "C" [[gnu::noinline]] void countingStarts() { asm volatile(""); }
extern "C" [[gnu::noinline]] void countingEnds() { asm volatile(""); }

namespace pizzadrop {
namespace {

using namespace bench;

struct Scene {
    FrameWork work;
    const draw::Kernels* vector = nullptr;
    SDL_Surface* sdlScreen = nullptr;
    SDL_Surface* sdlBackground = nullptr;
    SDL_Surface* sdlPizza = nullptr;
};

Scene scene;

bool setUp() {
    if (!setUpFrameWork(scene.work)) return false;

    const char* forced = std::getenv("PIZZADROP_DRAW_KERNELS");
    scene.vector = forced != nullptr ? draw::kernelsNamed(forced) : &draw::vectorKernels();
    if (scene.vector == nullptr || !scene.vector->runsHere()) {
        std::fprintf(stderr, "draw_bench: no kernel set '%s' runs here\n", forced);
        return false;
    }

    // SDL on the very same pixels: a blended, colour-keyed background with
    // alpha modulation 121 (the weight of opacity 120), colour-keyed pizzas.
    scene.sdlScreen = SDL_CreateRGBSurfaceWithFormatFrom(scene.work.screen->pixels.data(), kScreenWidth, kScreenHeight, 32,
                                                         scene.work.screen->pitch, SDL_PIXELFORMAT_ARGB8888);
    scene.sdlBackground = SDL_CreateRGBSurfaceWithFormatFrom(scene.work.background->pixels(), kBackgroundWidth,
                                                             kBackgroundHeight, 32, scene.work.background->pitch(),
                                                             SDL_PIXELFORMAT_ARGB8888);
    scene.sdlPizza = SDL_CreateRGBSurfaceWithFormatFrom(scene.work.pizza->pixels(), kPizzaWidth, kPizzaHeight, 32,
                                                        scene.work.pizza->pitch(), SDL_PIXELFORMAT_ARGB8888);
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
    draw::putImageWith(k, kBackgroundAt, kBackgroundAt, scene.work.background, PutMode::Blend, kBackgroundOpacity);
}
void pizzasWith(const draw::Kernels& k) {
    for (const Position& p : scene.work.pizzas) draw::putImageWith(k, p.x, p.y, scene.work.pizza, PutMode::Transparent, -1);
}

void backgroundSdl() {
    SDL_Rect at{static_cast<int>(kBackgroundAt), static_cast<int>(kBackgroundAt), 0, 0};
    SDL_BlitSurface(scene.sdlBackground, nullptr, scene.sdlScreen, &at);
}
void pizzasSdl() {
    for (const Position& p : scene.work.pizzas) {
        SDL_Rect at{static_cast<int>(draw::roundHalfAwayFromZero(p.x)), static_cast<int>(draw::roundHalfAwayFromZero(p.y)),
                    0, 0};
        SDL_BlitSurface(scene.sdlPizza, nullptr, scene.sdlScreen, &at);
    }
}

void backgroundMemcpy() { copyBlock(scene.work, scene.work.backgroundCopy, scene.work.background); }
void pizzasMemcpy() {
    for (const Copy& c : scene.work.pizzaCopies) copyBlock(scene.work, c, scene.work.pizza);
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
    const long pixels = (part & Background ? scene.work.backgroundPixels : 0) + (part & Pizzas ? scene.work.pizzaPixels : 0);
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
    // The blend at rest: again and again onto the Screen it left, which the
    // skips leave out once a round has changed nothing.
    benchmark::RegisterBenchmark("blend/vector-at-rest", [](benchmark::State& s) {
        setWorkSkips(true);
        runCase(s, Background, [] { backgroundWith(*scene.vector); }, [] {});
        setWorkSkips(false);
        s.SetLabel(scene.vector->name);
    })->ComputeStatistics("min", fastest);
}

// Exactly one frame as the scene draws it, for counting instructions: the
// frame's own lock level, the background, the pizzas, the release over the
// whole Screen; with the set of loops chosen above.
[[gnu::noinline]] void drawOneFrame() {
    lockScreen();
    draw::putImageWith(*scene.vector, kBackgroundAt, kBackgroundAt, scene.work.background, PutMode::Blend,
                       kBackgroundOpacity);
    for (const Position& p : scene.work.pizzas)
        draw::putImageWith(*scene.vector, p.x, p.y, scene.work.pizza, PutMode::Transparent, -1);
    unlockScreen(-1, -1);
}

}  // namespace
}  // namespace pizzadrop

int main(int argc, char** argv) {
    using namespace pizzadrop;
    setenv("SDL_VIDEODRIVER", "dummy", 0);  // no window needed, only the Screen and its lock
    if (!setUp()) return 1;
    // The cases measure the drawing itself, as the frames after a click do it
    // in full; only the case at rest lets the skips work.
    setWorkSkips(false);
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
