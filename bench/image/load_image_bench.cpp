// Loading the background picture: loadImage against what SDL offers for the
// same job, SDL_LoadBMP followed by a conversion to the Screen's ARGB8888.
//
//   load_image_bench [picture.bmp] [Google Benchmark flags]

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "display/display.h"
#include "image/image.h"

namespace {

using namespace pizzadrop;

std::string picture = PIZZADROP_BENCH_PICTURE;

void setError(benchmark::State& state, const std::string& what) { state.SkipWithError(what.c_str()); }

// Into the scene's existing 447 × 632 Image, as the toy does at start-up.
void loadImageIntoExisting(benchmark::State& state) {
    Image* image = createImage(447, 632);
    for (auto _ : state) {
        const LoadResult result = loadImage(picture.c_str(), image);
        if (result != LoadResult::Ok) return setError(state, "loadImage failed");
        benchmark::DoNotOptimize(image->block);
        benchmark::ClobberMemory();
    }
    destroyImage(image);
}

// With the Image made and freed each time, as SDL makes its surfaces.
void loadImageWithFreshImage(benchmark::State& state) {
    for (auto _ : state) {
        Image* image = createImage(447, 632);
        const LoadResult result = loadImage(picture.c_str(), image);
        benchmark::DoNotOptimize(image->block);
        destroyImage(image);
        if (result != LoadResult::Ok) return setError(state, "loadImage failed");
    }
}

void sdlLoadAndConvert(benchmark::State& state) {
    for (auto _ : state) {
        SDL_Surface* loaded = SDL_LoadBMP(picture.c_str());
        if (loaded == nullptr) return setError(state, SDL_GetError());
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(loaded);
        if (converted == nullptr) return setError(state, SDL_GetError());
        benchmark::DoNotOptimize(converted->pixels);
        SDL_FreeSurface(converted);
    }
}

BENCHMARK(loadImageIntoExisting)->Unit(benchmark::kMicrosecond);
BENCHMARK(loadImageWithFreshImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(sdlLoadAndConvert)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 1) picture = argv[1];
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (openScreen(415, 600, 32, 0, 0, 0) != 0) {
        std::fprintf(stderr, "no Screen: %s\n", screenError().c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    closeScreen();
    return 0;
}
