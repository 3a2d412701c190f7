#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "display/display.h"
#include "input/input.h"
#include "scene/scene.h"

// Counts every allocation of the test process while `counting` is set.
namespace {
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace pizzadrop {
namespace {

// A frame's own work, as the frame loop does it (without the pause): poll,
// advance, draw, read a key. It may not allocate, full table included.
TEST(Frame, AllocatesNothing) {
    ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0) << screenError();
    Scene scene;
    scene.backgroundImage = createImage(447, 632, 0xFF336699u);
    scene.pizzaImage = createImage(94, 92, 0xFFCC8844u);
    scene.pizzaCount = kPizzaSlots;
    for (int i = 0; i < kPizzaSlots; ++i)
        scene.pizzas[static_cast<std::size_t>(i)] = {i * 3.0 - 40.0, -300.0 + i * 6.0, 0.0};

    counting = true;
    for (int frame = 0; frame < 20; ++frame) {
        MouseReading mouse;
        int wheel = 0;
        int clip = 0;
        getMouse(&mouse.x, &mouse.y, &wheel, &mouse.buttons, &clip);
        advanceScene(scene, mouse, 1.0L * frame);
        drawScene(scene);
        const KeyString key = readKey();
        EXPECT_EQ(key.length, 0);
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);

    // The frame drew: the top-left Screen pixel moved toward the background.
    lockScreen();
    EXPECT_NE(reinterpret_cast<const std::uint32_t*>(openedScreen()->pixels.data())[0], 0xFF000000u);
    unlockScreen(1, 0);
    destroyImage(scene.backgroundImage);
    destroyImage(scene.pizzaImage);
    closeScreen();
}

}  // namespace
}  // namespace pizzadrop
