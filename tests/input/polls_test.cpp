#include <gtest/gtest.h>

#include <string>

#include "display/display.h"
#include "input/input.h"
#include "input/input_events.h"

namespace pizzadrop {
namespace {

// The display thread posts under the Screen lock; so do the tests.
void post(int code) {
    lockScreen();
    postKey(code);
    unlockScreen(1, 0);
}

void drainKeys() {
    while (readKey().length != 0 || keyQueue().readIndex != keyQueue().writeIndex) {
    }
}

TEST(KeyQueue, KeepsTheLast15OfTwentyOldestFirst) {
    drainKeys();
    for (int i = 1; i <= 20; ++i) post('A' + i);
    for (int i = 6; i <= 20; ++i) EXPECT_EQ(readKey(), std::string(1, static_cast<char>('A' + i)));
    EXPECT_EQ(readKey().length, 0);
}

TEST(KeyQueue, ReadKeyGivesKeyStrings) {
    drainKeys();
    post(27);
    post(KEY_CLOSE);
    post(59 * 256 + 255);
    post(0);
    post(255);
    EXPECT_EQ(readKey(), "\x1b");
    EXPECT_EQ(readKey(), std::string("\xFF" "k"));
    EXPECT_EQ(readKey(), std::string("\xFF" ";"));
    EXPECT_EQ(readKey().length, 0);  // a character event without a character
    EXPECT_EQ(readKey(), "\xFF");
    EXPECT_EQ(readKey().length, 0);  // empty queue: "" at once
}

TEST(GetMouse, ReportsMinusOneWithoutAScreen) {
    ASSERT_EQ(openedScreen(), nullptr);
    int x = 5, y = 5, wheel = 5, buttons = 5, clip = 5;
    EXPECT_EQ(getMouse(&x, &y, &wheel, &buttons, &clip), 1);
    EXPECT_EQ((std::array{x, y, wheel, buttons, clip}), (std::array{-1, -1, -1, -1, -1}));
}

TEST(GetMouse, ReportsThePointerOnlyWhileInsideTheActiveWindow) {
    ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0) << screenError();
    // Hold a level so the display thread cannot work out `inside` afresh
    // between setting it here and reading it.
    lockScreen();
    EXPECT_TRUE(screenWindowActive());
    MouseState& mouse = mouseState();
    EXPECT_EQ(mouse.buttons, 0);
    EXPECT_EQ(mouse.wheel, 0);
    mouse = MouseState{120, 340, 3, 1, 0, true, 0};
    int x, y, wheel, buttons, clip;
    EXPECT_EQ(getMouse(&x, &y, &wheel, &buttons, &clip), 0);
    EXPECT_EQ((std::array{x, y, wheel, buttons, clip}), (std::array{120, 340, 3, 1, 0}));
    EXPECT_EQ(getMouse(&x, &y, nullptr, nullptr, nullptr), 0);  // outputs may be left out

    mouse.inside = false;  // over the title bar, a border or another window
    EXPECT_EQ(getMouse(&x, &y, &wheel, &buttons, &clip), 1);
    EXPECT_EQ((std::array{x, y, wheel, buttons, clip}), (std::array{-1, -1, -1, -1, -1}));
    EXPECT_EQ(mouse.x, 120);  // the state itself is untouched
    EXPECT_EQ(openedScreen()->lockDepth, 1);
    unlockScreen(1, 0);
    closeScreen();
}

}  // namespace
}  // namespace pizzadrop
