#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "scene/scene.h"

namespace pizzadrop {
namespace {

constexpr MouseReading kNoPointer{-1, -1, -1};
MouseReading at(int x, int y, int buttons) { return {x, y, buttons}; }

// Runs frames with the clock standing still; returns the Scene afterwards.
Scene runFrames(Scene scene, const std::vector<MouseReading>& readings) {
    for (const MouseReading& r : readings) advanceScene(scene, r, 0.0L);
    return scene;
}

struct SpawnCase {
    const char* name;
    std::vector<MouseReading> readings;
    int pizzas;
};

TEST(SceneRules, OnlyANewPressDropsAPizza) {
    const SpawnCase cases[] = {
        {"a button held at the first frame", {at(100, 100, 1)}, 1},
        {"holding drops one", {at(100, 100, 1), at(100, 100, 1), at(100, 100, 1)}, 1},
        {"release and press again", {at(100, 100, 1), at(100, 100, 0), at(100, 100, 1)}, 2},
        {"pressed and released between polls", {at(100, 100, 0), at(100, 100, 0)}, 0},
        {"a second button while the first is held", {at(100, 100, 1), at(100, 100, 3)}, 1},
        {"right, middle and extra buttons count", {at(1, 1, 2), at(1, 1, 0), at(1, 1, 4), at(1, 1, 0), at(1, 1, 16)}, 3},
        {"a press carried in from outside", {at(100, 100, 0), kNoPointer, at(100, 100, 1), at(100, 100, 1)}, 0},
        {"the click that activates the window", {kNoPointer, kNoPointer, at(200, 300, 1)}, 0},
        {"released outside, pressed inside", {kNoPointer, at(5, 5, 0), at(5, 5, 1)}, 1},
    };
    for (const SpawnCase& c : cases) EXPECT_EQ(runFrames(Scene{}, c.readings).pizzaCount, c.pizzas) << c.name;
}

TEST(SceneRules, ANewPizzaIsCentredOnThePointerAndMovesInItsFirstFrame) {
    const Scene s = runFrames(Scene{}, {at(200, 300, 1)});
    ASSERT_EQ(s.pizzaCount, 1);
    EXPECT_EQ(s.pizzas[0].x, 153.0);
    EXPECT_EQ(s.pizzas[0].y, 254.0 + 0.2);
    EXPECT_EQ(s.pizzas[0].vy, 0.2);
    EXPECT_EQ(s.mouseX, 200);
    EXPECT_EQ(s.previousButtons, 0);
}

TEST(SceneRules, AFullTableDropsNothingAndForgetsThePress) {
    Scene s;
    s.pizzaCount = kPizzaSlots;
    for (Pizza& p : s.pizzas) p = {0.0, -1000.0, 0.0};  // far above: none falls out soon
    s.pizzas[0] = {0.0, 553.0, 0.0};                     // falls out in its third frame
    s = runFrames(s, {at(10, 10, 1)});
    EXPECT_EQ(s.pizzaCount, kPizzaSlots);
    s = runFrames(s, {at(10, 10, 1), at(10, 10, 1)});  // a slot frees; the button is still held
    EXPECT_EQ(s.pizzaCount, kPizzaSlots - 1);
    s = runFrames(s, {at(10, 10, 1), at(10, 10, 0), at(10, 10, 1)});
    EXPECT_EQ(s.pizzaCount, kPizzaSlots);
}

// Frames from creation to removal, counting the creation frame as the first.
int framesToFallOut(int pointerY) {
    Scene s = runFrames(Scene{}, {at(100, pointerY, 1)});
    int frames = 1;
    while (s.pizzaCount > 0) {
        s = runFrames(s, {at(100, pointerY, 1)});
        ++frames;
    }
    return frames;
}

TEST(SceneRules, APizzaFallsOutWhenItsCentrePassesTheBottomEdge) {
    EXPECT_EQ(framesToFallOut(0), 77);
    EXPECT_EQ(framesToFallOut(599), 3);

    Scene s = runFrames(Scene{}, {at(100, 599, 1)});
    EXPECT_EQ(s.pizzas[0].y, 553.2);
    s = runFrames(s, {at(100, 599, 1)});
    EXPECT_EQ(s.pizzas[0].y, 553.6);
    s = runFrames(s, {at(100, 599, 1)});
    EXPECT_EQ(s.pizzaCount, 0);
    EXPECT_EQ(s.shakeRadius, 5.0);
}

TEST(SceneRules, OneRemovalAFrameAndTheRestWait) {
    Scene s;
    s.pizzaCount = 3;
    s.pizzas[0] = {1.0, 560.0, 0.0};  // both of the first two pass the edge this frame
    s.pizzas[1] = {2.0, 560.0, 0.0};
    s.pizzas[2] = {3.0, 0.0, 0.0};
    s = runFrames(s, {at(0, 0, 0)});
    ASSERT_EQ(s.pizzaCount, 2);
    EXPECT_EQ(s.pizzas[0].x, 2.0);  // moved down a slot, not moved in this frame
    EXPECT_EQ(s.pizzas[0].y, 560.0);
    EXPECT_EQ(s.pizzas[1].x, 3.0);
    EXPECT_EQ(s.pizzas[1].y, 0.0);
    s = runFrames(s, {at(0, 0, 0)});  // the other falls out when it next moves
    ASSERT_EQ(s.pizzaCount, 1);
    EXPECT_EQ(s.pizzas[0].x, 3.0);
    EXPECT_EQ(s.pizzas[0].y, 0.0);  // behind a removal again: still waiting
    s = runFrames(s, {at(0, 0, 0)});
    EXPECT_DOUBLE_EQ(s.pizzas[0].y, 0.2);
}

TEST(SceneRules, RemovingTheLastSlotMovesNothing) {
    Scene s;
    s.pizzaCount = 2;
    s.pizzas[0] = {1.0, 0.0, 0.0};
    s.pizzas[1] = {2.0, 580.0, 0.0};
    s.pizzas[2] = {9.0, 9.0, 9.0};  // a stale slot, never read
    s = runFrames(s, {at(0, 0, 0)});
    ASSERT_EQ(s.pizzaCount, 1);
    EXPECT_EQ(s.pizzas[0].x, 1.0);
    EXPECT_EQ(s.pizzas[1].x, 2.0);  // stale now, left as it was
}

TEST(SceneRules, RemovalsKickTheShakeUpToItsLimit) {
    Scene s;
    s.pizzaCount = 5;
    for (int i = 0; i < 5; ++i) s.pizzas[static_cast<std::size_t>(i)] = {0.0, 560.0, 0.0};
    const double expected[] = {5.0, 9.75, 14.2625, 16.0, 16.0};
    for (const double radius : expected) {
        s = runFrames(s, {kNoPointer});
        EXPECT_EQ(s.shakeRadius, radius);
    }
}

TEST(SceneRules, TheShakeDecaysEveryFrame) {
    Scene s;
    s.shakeRadius = 16.0;
    for (int frame = 1; frame <= 55; ++frame) {
        s = runFrames(s, {kNoPointer});
        if (frame == 13) {
            EXPECT_GE(s.shakeRadius, 8.0);
        } else if (frame == 14) {
            EXPECT_LT(s.shakeRadius, 8.0);
        } else if (frame == 54) {
            EXPECT_GE(s.shakeRadius, 1.0);
        }
    }
    EXPECT_LT(s.shakeRadius, 1.0);
}

TEST(SceneRules, TheShakeTurnsWithTheClockAndKeepsTheBackgroundOverTheScreen) {
    Scene s;
    advanceScene(s, kNoPointer, 2.0L);
    EXPECT_EQ(s.shakeAngle, 100.0);
    const BackgroundPosition rest = backgroundPosition(s);
    EXPECT_EQ(rest.x, -16.0f);
    EXPECT_EQ(rest.y, -16.0f);

    s.shakeRadius = 16.0;
    for (double seconds = 0.0; seconds < 1.0; seconds += 0.0137) {
        s.shakeAngle = seconds * 50.0;
        const BackgroundPosition p = backgroundPosition(s);
        EXPECT_GE(p.x, -32.0f);
        EXPECT_LE(p.x, 0.0f);
        EXPECT_GE(p.y, -32.0f);
        EXPECT_LE(p.y, 0.0f);
        EXPECT_NEAR(std::hypot(p.x + 16.0, p.y + 16.0), 16.0, 1e-4);
    }
}

// The rule written out, with the cosine and sine always taken: what the
// position must be, to the bit, however it is found.
BackgroundPosition positionWithTrigonometry(const Scene& s) {
    const long double angle = s.shakeAngle;
    const long double radius = s.shakeRadius;
    return {static_cast<float>(std::cos(angle) * radius + -16.0),
            static_cast<float>(std::sin(angle) * radius + -16.0)};
}

::testing::AssertionResult samePosition(const BackgroundPosition& a, const BackgroundPosition& b) {
    std::uint32_t bits[4];
    std::memcpy(&bits[0], &a.x, 4);
    std::memcpy(&bits[1], &a.y, 4);
    std::memcpy(&bits[2], &b.x, 4);
    std::memcpy(&bits[3], &b.y, 4);
    if (bits[0] == bits[2] && bits[1] == bits[3]) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") against (" << b.x << ", " << b.y << ")";
}

// Once the shake is too small to move the offset, the position comes without
// the trigonometry: the same bits as with it, through a whole decay
// with the clock turning far out, and at every power of two of the radius
// with its neighbours, where the last place of the offset (64 bits of
// significand on x86, 113 in WebAssembly, 53 elsewhere) gives way.
TEST(SceneRules, ADiedAwayShakeGivesTheSameBitsWithoutTheTrigonometry) {
    Scene s;
    s.shakeRadius = 16.0;
    for (int frame = 0; frame < 16000; ++frame) {
        advanceScene(s, kNoPointer, 98765.4321L + frame * 0.0187L);
        ASSERT_TRUE(samePosition(backgroundPosition(s), positionWithTrigonometry(s))) << "frame " << frame;
    }
    EXPECT_LT(s.shakeRadius, 1e-320);  // the decay ends among the subnormals
    for (const double angle : {0.0, 1.0, 2.5, 1e6, 1e22, -3.0}) {
        s.shakeAngle = angle;
        for (int power = 8; power >= -1080; --power) {
            const double radius = std::ldexp(1.0, power);
            for (const double r : {std::nextafter(radius, 0.0), radius, std::nextafter(radius, 1.0)}) {
                s.shakeRadius = r;
                ASSERT_TRUE(samePosition(backgroundPosition(s), positionWithTrigonometry(s)))
                    << "angle " << angle << ", radius " << r;
            }
        }
    }
}

// A long session of clicks all over the Screen, removals, shakes and a
// turning clock, folded into one number: every double the scene stores and
// every float it passes to drawing. The number was recorded on x86-64, where
// expressions are carried with a 64-bit significand; the arm64 build must come
// to the very same bits, and so must WebAssembly.
TEST(SceneRules, ALongSessionComesToTheSameBitsOnEveryArchitecture) {
    std::uint64_t fold = 0xCBF29CE484222325u;  // FNV-1a
    const auto add = [&fold](std::uint64_t bits) {
        for (int i = 0; i < 8; ++i, bits >>= 8) fold = (fold ^ (bits & 0xFF)) * 0x100000001B3u;
    };
    // Emscripten's C++ library has no std::bit_cast yet.
    const auto bitsOf = [](auto v) {
        using Bits = std::conditional_t<sizeof v == 8, std::uint64_t, std::uint32_t>;
        Bits bits;
        std::memcpy(&bits, &v, sizeof bits);
        return bits;
    };
    Scene s;
    std::uint32_t seed = 2024;
    for (int frame = 0; frame < 20000; ++frame) {
        seed = seed * 1664525u + 1013904223u;
        const int x = static_cast<int>(seed >> 8) % 415;
        const int y = static_cast<int>(seed >> 4) % 600;
        const int buttons = frame % 2 == 0 ? static_cast<int>(seed >> 28) % 3 : 0;
        advanceScene(s, frame % 97 == 0 ? kNoPointer : at(x, y, buttons), 12345.678L + frame * 0.0187L);
        add(bitsOf(s.shakeRadius));
        add(bitsOf(s.shakeAngle));
        const BackgroundPosition b = backgroundPosition(s);
        add(bitsOf(b.x));
        add(bitsOf(b.y));
        for (int i = 0; i < s.pizzaCount; ++i) {
            const Pizza& p = s.pizzas[static_cast<std::size_t>(i)];
            add(bitsOf(p.y));
            add(bitsOf(p.vy));
            add(bitsOf(static_cast<float>(p.y)));
        }
    }
    EXPECT_GT(s.pizzaCount, 0);
    EXPECT_EQ(fold, 3722464316015305897u);
}

}  // namespace
}  // namespace pizzadrop
