// One whole frame's presentation in a window whose device pixels are
// smaller than the Screen's: each of the 600 Screen lines as its f × f
// blocks in a buffer 415f wide, its first row widened and then copied f − 1
// times, as every desktop window does (widenBlock), side by side with a
// memcpy of the same bytes (415f × 600f pixels), the floor that no
// presentation can beat. Each loop set runs: the chosen one (widenBlock
// itself), the plain reference and every vector set this processor has.
//
//   present_bench [benchmark flags]   the cases present/<loop>/<f>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "display/widen.h"
#include "display/widen_kernels.h"

namespace pizzadrop {
namespace {

constexpr int kWidth = 415;
constexpr int kHeight = 600;

std::vector<std::uint32_t> screenPixels() {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    return pixels;
}

// A line's blocks with the given line widening in place of the chosen set's.
template <typename WidenLine>
auto blocksWith(WidenLine widenLine) {
    return [widenLine](const std::uint32_t* source, int width, int f, std::uint32_t* destination,
                       std::ptrdiff_t pitch) {
        widenLine(source, width, f, destination);
        display::repeatRow(destination, static_cast<std::size_t>(width) * static_cast<std::size_t>(f) * 4, pitch,
                           f - 1);
    };
}

template <typename WidenBlock>
void presentFrame(benchmark::State& state, const WidenBlock& widenBlock) {
    const int f = static_cast<int>(state.range(0));
    const std::vector<std::uint32_t> screen = screenPixels();
    const std::size_t wide = static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(f);
    std::vector<std::uint32_t> surface(wide * static_cast<std::size_t>(kHeight) * static_cast<std::size_t>(f));
    const auto pitch = static_cast<std::ptrdiff_t>(wide * 4);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            std::uint32_t* row = surface.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(f) * wide;
            widenBlock(screen.data() + static_cast<std::size_t>(y) * kWidth, kWidth, f, row, pitch);
        }
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(surface.size()) * 4);
}

// The same bytes as the widened frame, copied from a frame of that size.
void presentMemcpy(benchmark::State& state) {
    const int f = static_cast<int>(state.range(0));
    const std::size_t bytes = static_cast<std::size_t>(kWidth) * kHeight * static_cast<std::size_t>(f * f) * 4;
    const std::vector<std::uint8_t> source(bytes, 0x5A);
    std::vector<std::uint8_t> surface(bytes);
    for (auto _ : state) {
        std::memcpy(surface.data(), source.data(), bytes);
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void registerAll() {
    const auto factors = [](benchmark::internal::Benchmark* b) { b->Arg(1)->Arg(2)->Arg(3); };
    benchmark::RegisterBenchmark("present/memcpy", presentMemcpy)->Apply(factors);
    benchmark::RegisterBenchmark("present/widenBlock",
                                 [](benchmark::State& s) { presentFrame(s, display::widenBlock); })
        ->Apply(factors);
    benchmark::RegisterBenchmark("present/reference", [](benchmark::State& s) {
        presentFrame(s, blocksWith(display::widenLineReference));
    })->Apply(factors);
    for (const display::WidenKernels* set : display::vectorWidenSets()) {
        if (!set->runsHere()) continue;
        benchmark::RegisterBenchmark((std::string("present/") + set->name).c_str(), [set](benchmark::State& s) {
            presentFrame(s, blocksWith([set](const std::uint32_t* source, int width, int f, std::uint32_t* target) {
                             display::widenLineWith(*set, source, width, f, target);
                         }));
        })->Apply(factors);
    }
}

}  // namespace
}  // namespace pizzadrop

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    pizzadrop::registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
