// One whole frame's presentation in a window whose device pixels are
// smaller than the Screen's: each of the 600 Screen lines widened f times
// into a buffer 415f wide, its first row and then f − 1 copies of it, as the
// X11 back-end does, side by side with a memcpy of the same bytes (415f ×
// 600f pixels), the floor that no presentation can beat. Each loop set runs:
// the chosen one, the plain reference and every vector set this processor
// has.
//
//   present_bench [benchmark flags]   the cases present/<loop>/<f>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "draw/widen.h"
#include "draw/widen_kernels.h"

namespace pizzadrop {
namespace {

constexpr int kWidth = 415;
constexpr int kHeight = 600;

std::vector<std::uint32_t> screenPixels() {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    return pixels;
}

template <typename Widen>
void presentFrame(benchmark::State& state, const Widen& widen) {
    const int f = static_cast<int>(state.range(0));
    const std::vector<std::uint32_t> screen = screenPixels();
    const std::size_t wide = static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(f);
    std::vector<std::uint32_t> surface(wide * static_cast<std::size_t>(kHeight) * static_cast<std::size_t>(f));
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            std::uint32_t* row = surface.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(f) * wide;
            widen(screen.data() + static_cast<std::size_t>(y) * kWidth, kWidth, f, row);
            for (int k = 1; k < f; ++k) std::memcpy(row + static_cast<std::size_t>(k) * wide, row, wide * 4);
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
    benchmark::RegisterBenchmark("present/widenLine", [](benchmark::State& s) { presentFrame(s, draw::widenLine); })
        ->Apply(factors);
    benchmark::RegisterBenchmark("present/reference",
                                 [](benchmark::State& s) { presentFrame(s, draw::widenLineReference); })
        ->Apply(factors);
    for (const draw::WidenKernels* set : draw::vectorWidenSets()) {
        if (!set->runsHere()) continue;
        benchmark::RegisterBenchmark((std::string("present/") + set->name).c_str(),
                                     [set](benchmark::State& s) { presentFrame(s, set->widen); })
            ->Apply(factors);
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
