// The floor that the toy's cost at rest is held to: a program that keeps
// only the toy's rhythm, the scene's thread pausing 18 ms between frames
// and the display thread 10 ms between passes, and does nothing else. It runs
// until it is ended (scripts/measure_usage.sh runs it beside the toy).

#include <chrono>
#include <thread>

namespace {

constexpr auto kFramePause = std::chrono::milliseconds(18);
constexpr auto kPassInterval = std::chrono::milliseconds(10);

[[noreturn]] void keepRhythm(std::chrono::milliseconds interval) {
    for (;;) std::this_thread::sleep_for(interval);
}

}  // namespace

int main() {
    std::thread passes(keepRhythm, kPassInterval);
    keepRhythm(kFramePause);
}
