// One frame's drawing (frame_work.h) in WebAssembly, run under node: through
// putImage with the scalar reference and with the SIMD128 loops, and as a
// plain memory copy of the same bytes, the floor that no drawing can beat. The
// same work as draw_bench, which needs Google Benchmark; here each case is
// timed in batches and the median batch is reported.
//
//   node --no-experimental-fetch build-wasm/bench/web_draw_bench.js

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "display/display.h"
#include "draw/blend_kernels.h"
#include "draw/draw.h"
#include "frame_work.h"
#include "image/image.h"

namespace pizzadrop {
namespace {

using namespace bench;

constexpr int kBatches = 31;            // the median of these is reported
constexpr double kBatchSeconds = 0.02;  // each batch repeats the work this long at least

FrameWork work;

enum Part { Background = 1, Pizzas = 2, Frame = 3 };
enum Way { Reference, Simd128, MemoryCopy };

void draw(Part part, Way way) {
    const draw::Kernels* kernels = way == Reference ? &draw::kReferenceKernels : draw::kernelsNamed("simd128");
    if (part & Background) {
        if (way == MemoryCopy) copyBlock(work, work.backgroundCopy, work.background);
        else draw::putImageWith(*kernels, kBackgroundAt, kBackgroundAt, work.background, PutMode::Blend, kBackgroundOpacity);
    }
    if (part & Pizzas) {
        for (std::size_t i = 0; i < work.pizzas.size(); ++i) {
            if (way == MemoryCopy) copyBlock(work, work.pizzaCopies[i], work.pizza);
            else draw::putImageWith(*kernels, work.pizzas[i].x, work.pizzas[i].y, work.pizza, PutMode::Transparent, -1);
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
    if (!setUpFrameWork(work) || draw::kernelsNamed("simd128") == nullptr) {
        std::fprintf(stderr, "web_draw_bench: no Screen, or no SIMD128 loops in this build\n");
        return 1;
    }
    // The cases measure the drawing itself, as the frames after a click do
    // it in full: a blend repeated onto the Screen it left is not skipped.
    setWorkSkips(false);
    // Held for the whole run, as the frame loop holds it while drawing.
    lockScreen();
    const struct {
        const char* name;
        Part part;
        long pixels;
    } parts[] = {{"blend", Background, work.backgroundPixels}, {"sprites", Pizzas, work.pizzaPixels},
                 {"frame", Frame, work.backgroundPixels + work.pizzaPixels}};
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
