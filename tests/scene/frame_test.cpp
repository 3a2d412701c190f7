#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "display/display.h"
#include "draw/blend_kernels.h"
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

constexpr std::uint32_t kMaskColour24 = 0x00FF00FFu;

std::uint32_t nextValue(std::uint32_t& seed) { return seed = seed * 1664525u + 1013904223u; }

// Pictures with every byte value, the pizza's corners and about one in
// seven of its pixels in the mask colour.
Image* variedImage(int width, int height, std::uint32_t seed, bool masked) {
    Image* image = createImage(width, height);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            std::uint32_t v = nextValue(seed);
            const bool corner = (c < 12 || c >= width - 12) && (r < 12 || r >= height - 12);
            if (masked && (corner || v % 7 == 0)) v = kMaskColour24 | (v & 0xFF000000u);
            std::memcpy(image->pixels() + r * image->pitch() + c * 4, &v, 4);
        }
    }
    imageWritten(image);
    return image;
}

// What the pass would show, folded into 64 bits: four lanes of 8-byte words,
// so that a frame's fold costs about what its blend does.
std::uint64_t foldPixels(const std::vector<std::uint8_t>& pixels) {
    std::uint64_t lanes[4] = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u, 0x27D4EB2F165667C5u};
    const std::size_t words = pixels.size() / 8;
    for (std::size_t i = 0; i < words; ++i) {
        std::uint64_t w;
        std::memcpy(&w, pixels.data() + i * 8, 8);
        std::uint64_t& lane = lanes[i % 4];
        lane = (lane ^ w) * 0x100000001B3u;
        lane ^= lane >> 29;
    }
    return lanes[0] ^ lanes[1] * 3 ^ lanes[2] * 5 ^ lanes[3] * 7;
}

// A long session with the frame loop's own steps: bursts of clicks all over
// the Screen as in the scene's long fold (new presses, held buttons, no
// pointer now and then), each followed by a rest of 20 to 400 frames with the
// pointer still, so that some rests end while pizzas fall or the shake dies
// away and others outlast the background's settling; one rest in eight lasts
// 1600 frames, long enough for the shake to become too small to move
// anything. Every frame's Screen is folded as the pass would show it.
struct SessionResult {
    std::vector<std::uint64_t> frames;
    std::uint64_t blendsSkipped = 0;
    int pizzasLeft = 0;  // removals seen
    int stillFrames = 0;  // frames whose shake could no longer move the background
    int framesRested = 0;  // frames not run, since the scene rested
    int restedShaking = 0;  // of those, frames whose shake had not yet decayed to its last value
};

// What a session leaves out: nothing, the skipped blends and passes, or
// those and, as the page does, every frame that the scene says would change
// nothing while the pointer reads the same.
enum class Work { Plain, Skips, SkipsAndRests };

// The session's Screen is the toy's top-left corner: the scene draws by its
// own fixed sizes and edges whatever the Screen's size, and the skips
// depend on none of it, while a smaller Screen lets the session run its
// twenty thousand frames twice under the sanitizers and emulators too.
constexpr int kSessionWidth = 160;
constexpr int kSessionHeight = 200;

SessionResult runSession(Work work, int frames) {
    SessionResult result;
    EXPECT_EQ(openScreen(kSessionWidth, kSessionHeight, 32, 0, 0, 0), 0) << screenError();
    setWorkSkips(work != Work::Plain);
    Scene scene;
    scene.backgroundImage = variedImage(447, 632, 7, false);
    scene.pizzaImage = variedImage(94, 92, 8, true);
    std::uint32_t seed = 2024;
    int burst = 0;
    int rest = 0;
    for (int frame = 0; frame < frames; ++frame) {
        nextValue(seed);
        if (burst == 0 && rest == 0) {
            burst = 1 + static_cast<int>(seed >> 20) % 40;
            rest = seed >> 29 == 0 ? 1600 : 20 + static_cast<int>(seed >> 8) % 381;
        }
        MouseReading mouse;
        if (burst > 0) {
            --burst;
            const int x = static_cast<int>(seed >> 8) % kSessionWidth;
            const int y = static_cast<int>(seed >> 4) % kSessionHeight;
            const int buttons = frame % 2 == 0 ? static_cast<int>(seed >> 28) % 3 : 0;
            if (frame % 97 != 0) mouse = {x, y, buttons};
        } else {
            --rest;
            mouse = {kSessionWidth / 2, kSessionHeight / 2, 0};
        }
        const bool sameReading = mouse.x == scene.mouseX && mouse.y == scene.mouseY && mouse.buttons == scene.buttons;
        if (work == Work::SkipsAndRests && sameReading && sceneRests(scene)) {
            ++result.framesRested;
            if (static_cast<double>(0.95L * scene.shakeRadius) != scene.shakeRadius) ++result.restedShaking;
        } else {
            const int before = scene.pizzaCount;
            advanceScene(scene, mouse, 12345.678L + frame * 0.0187L);
            if (scene.pizzaCount < before + (scene.buttons > 0 && scene.previousButtons == 0 ? 1 : 0))
                ++result.pizzasLeft;
            if (scene.shakeRadius > 0.0 && static_cast<long double>(scene.shakeRadius) - 16.0L == -16.0L)
                ++result.stillFrames;
            drawScene(scene);
        }
        lockScreen();
        result.frames.push_back(foldPixels(openedScreen()->pixels));
        unlockScreen(1, 0);
    }
    lockScreen();
    result.blendsSkipped = draw::repeatedBlendsSkipped();
    unlockScreen(1, 0);
    setWorkSkips(true);
    destroyImage(scene.backgroundImage);
    destroyImage(scene.pizzaImage);
    closeScreen();
    return result;
}

// The skips change no shown pixel: a long session with them and without them
// shows the very same frames, and the one with them did skip at rest. So do
// the frames left out at rest: each frame after them, the first that a new
// reading brings included, shows what it shows when every frame runs.
TEST(Frame, SkipsOnAndOffShowTheSameFrames) {
    constexpr int kFrames = 20000;
    const std::uint64_t skippedBefore = draw::repeatedBlendsSkipped();  // no Screen open: nothing draws
    const SessionResult plain = runSession(Work::Plain, kFrames);
    EXPECT_EQ(plain.blendsSkipped, skippedBefore);  // none with the skips off
    for (const Work work : {Work::Skips, Work::SkipsAndRests}) {
        const SessionResult skipping = runSession(work, kFrames);
        ASSERT_EQ(skipping.frames.size(), plain.frames.size());
        for (std::size_t f = 0; f < plain.frames.size(); ++f)
            ASSERT_EQ(skipping.frames[f], plain.frames[f]) << "frame " << f << " differs";
        if (work == Work::Skips) {
            // The session covers what it claims, and its rests outlasted
            // the background's settling often enough to skip a fifth of
            // the blends.
            EXPECT_GT(plain.pizzasLeft, 100);
            EXPECT_GT(plain.stillFrames, 500);
            EXPECT_GT(skipping.blendsSkipped - plain.blendsSkipped, static_cast<std::uint64_t>(kFrames / 5));
        } else {
            // A fifth of the frames rested, many of them while the shake,
            // died away for good, still decayed: the later kicks started
            // from a radius that frames run one by one would have made
            // smaller.
            EXPECT_GT(skipping.framesRested, kFrames / 5);
            EXPECT_GT(skipping.restedShaking, 500);
        }
    }
}

// The scene rests only where its next frame, reading the same, would change
// nothing that shows: a table of scenes, each one change from a resting one.
TEST(Frame, TheSceneRestsOnlyWhereTheNextFrameWouldChangeNothing) {
    ASSERT_EQ(openScreen(kSessionWidth, kSessionHeight, 32, 0, 0, 0), 0) << screenError();
    Scene resting;
    resting.backgroundImage = variedImage(447, 632, 7, false);
    resting.pizzaImage = variedImage(94, 92, 8, true);
    const MouseReading still{50, 60, 0};
    int frame = 0;
    for (; frame < 3000 && !sceneRests(resting); ++frame) {
        advanceScene(resting, still, frame * 0.0187L);
        drawScene(resting);
    }
    ASSERT_TRUE(sceneRests(resting)) << "the background never settled";
    EXPECT_GT(frame, 5);  // it did have to settle first

    struct Case {
        const char* name;
        void (*change)(Scene&);
        bool rests;
    };
    const Case cases[] = {
        {"as it is", [](Scene&) {}, true},
        {"a button held since the frame before", [](Scene& s) { s.buttons = s.previousButtons = 1; }, true},
        {"a new press", [](Scene& s) { s.buttons = 1; }, false},
        {"a pizza far above the Screen", [](Scene& s) { s.pizzaCount = 1; s.pizzas[0] = {0.0, -5000.0, 0.0}; }, false},
        {"a shake of one pixel", [](Scene& s) { s.shakeRadius = 1.0; }, false},
        {"a shake of 1e-15, which a kick would still show", [](Scene& s) { s.shakeRadius = 1e-15; }, false},
        {"the least shake there is", [](Scene& s) { s.shakeRadius = 4.9e-324; }, true},
        {"no background", [](Scene& s) { s.backgroundImage = nullptr; }, false},
        {"the Screen written since", [](Scene&) { lockScreen(); screenWritten(); unlockScreen(1, 0); }, false},
        {"the skips off", [](Scene&) { setWorkSkips(false); }, false},
    };
    for (const Case& c : cases) {
        Scene s = resting;
        c.change(s);
        EXPECT_EQ(sceneRests(s), c.rests) << c.name;
        setWorkSkips(true);
        // Back to rest for the next case: the blend again, changing nothing.
        advanceScene(resting, still, (frame++) * 0.0187L);
        drawScene(resting);
        advanceScene(resting, still, (frame++) * 0.0187L);
        drawScene(resting);
        ASSERT_TRUE(sceneRests(resting)) << "after " << c.name;
    }
    destroyImage(resting.backgroundImage);
    destroyImage(resting.pizzaImage);
    closeScreen();
}

}  // namespace
}  // namespace pizzadrop
