#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/display_thread.h"
#include "timing/timing.h"

namespace pizzadrop {
namespace {

int markedCount(const Screen& screen) {
    return static_cast<int>(std::count_if(screen.changedLines.begin(), screen.changedLines.end(),
                                          [](std::uint8_t m) { return m != 0; }));
}

// Waits until a presentation pass has taken the marks away.
bool marksClearedWithin(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        lockScreen();
        const int marked = markedCount(*openedScreen());
        unlockScreen(1, 0);
        if (marked == 0) return true;
        pause(5);  // in the page, passes run only while the scene pauses
    }
    return false;
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0) << screenError(); }
    void TearDown() override { closeScreen(); }
};

TEST_F(ScreenTest, OpensBlackWithNoLineMarkedAndTheRecordFilledIn) {
    lockScreen();
    const Screen& s = *openedScreen();
    EXPECT_EQ(s.width, 415);
    EXPECT_EQ(s.height, 600);
    EXPECT_EQ(s.bytesPerPixel, 4);
    EXPECT_EQ(s.pitch, 1660);
    EXPECT_EQ(s.colourMask, 0xFFFFFFFFu);
    ASSERT_EQ(s.pixels.size(), 1660u * 600u);
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(s.pixels.data());
    EXPECT_TRUE(std::all_of(pixels, pixels + 415 * 600, [](std::uint32_t p) { return p == 0xFF000000u; }));
    EXPECT_TRUE(std::all_of(s.palette.begin(), s.palette.end(), [](std::uint32_t e) { return e == 0; }));
    EXPECT_EQ(s.lockDepth, 1);
    unlockScreen(1, 0);
}

// Each row: the range given to unlockScreen while holding one level, and the
// lines that end up marked.
struct UnlockCase {
    int first;
    int last;
    int expectedFirst;  // −1: nothing marked
    int expectedLast;
};

TEST_F(ScreenTest, UnlockMarksTheClampedRange) {
    const UnlockCase cases[] = {
        {-1, -1, 0, 599},   // the whole Screen
        {1, 0, -1, -1},     // empty range: marks nothing
        {0, 600, -1, -1},   // reaches past the last line: marks nothing at all
        {10, 20, 10, 20},
        {-5, 3, 0, 3},
        {598, -1, 598, 599},
        {599, 599, 599, 599},
    };
    for (const UnlockCase& c : cases) {
        lockScreen();  // outer level keeps the display thread from clearing marks
        std::fill(openedScreen()->changedLines.begin(), openedScreen()->changedLines.end(), 0);
        lockScreen();
        unlockScreen(c.first, c.last);
        const Screen& s = *openedScreen();
        EXPECT_EQ(s.lockDepth, 1);
        for (int y = 0; y < 600; ++y) {
            const bool expected = c.expectedFirst >= 0 && y >= c.expectedFirst && y <= c.expectedLast;
            ASSERT_EQ(s.changedLines[static_cast<std::size_t>(y)] != 0, expected)
                << "range (" << c.first << ", " << c.last << ") line " << y;
        }
        unlockScreen(1, 0);
    }
}

TEST_F(ScreenTest, NestedLevelsOnlyCountAndNoPassRunsUntilTheLastRelease) {
    lockScreen();
    lockScreen();
    EXPECT_EQ(openedScreen()->lockDepth, 2);
    unlockScreen(-1, -1);
    EXPECT_TRUE(openedScreen()->locked);
    EXPECT_EQ(openedScreen()->lockDepth, 1);
    // Several pass intervals go by; the lock is still ours, so the marks stay.
    pause(60);
    EXPECT_EQ(markedCount(*openedScreen()), 600);
    unlockScreen(1, 0);
    EXPECT_FALSE(openedScreen()->locked);
    EXPECT_EQ(openedScreen()->lockDepth, 0);
    EXPECT_TRUE(marksClearedWithin(std::chrono::seconds(5)));
}

TEST_F(ScreenTest, UnlockWithoutALevelOnlyMarks) {
    unlockScreen(5, 7);  // no level held: marks, changes nothing else
    EXPECT_EQ(openedScreen()->lockDepth, 0);
    EXPECT_FALSE(openedScreen()->locked);
    EXPECT_TRUE(marksClearedWithin(std::chrono::seconds(5)));  // and the lock was left free
}

TEST_F(ScreenTest, ReopeningGivesAFreshScreenAndPalette) {
    lockScreen();
    openedScreen()->palette[3] = 0x123456;
    reinterpret_cast<std::uint32_t*>(openedScreen()->pixels.data())[0] = 0x00ABCDEF;
    // openScreen closes the open Screen first, even with a level held.
    ASSERT_EQ(openScreen(415, 600, 24, 0, 0, 0), 0);
    lockScreen();
    EXPECT_EQ(openedScreen()->palette[3], 0u);
    EXPECT_EQ(openedScreen()->depth, 32);  // 24 is kept as 32
    EXPECT_EQ(reinterpret_cast<std::uint32_t*>(openedScreen()->pixels.data())[0], 0xFF000000u);
    unlockScreen(1, 0);
}

TEST_F(ScreenTest, BadArgumentsAreRefusedAndLeaveTheOpenScreen) {
    Screen* before = openedScreen();
    for (const auto& [w, h, depth] : {std::tuple{0, 600, 32}, {415, 0, 32}, {-1, 600, 32}, {415, 600, 3},
                                      {415, 600, 0}, {415, 600, 64}})
        EXPECT_EQ(openScreen(w, h, depth, 0, 0, 0), 1) << w << "x" << h << "x" << depth;
    EXPECT_EQ(openedScreen(), before);
}

// Many nested lock, draw and unlock cycles from the scene's side while the
// display thread runs its passes: under ThreadSanitizer this proves every
// pixel, mark and flag is touched under the one lock.
TEST_F(ScreenTest, DrawingRacesNoPresentationPass) {
    for (int frame = 0; frame < 300; ++frame) {
        lockScreen();
        lockScreen();
        auto* pixels = reinterpret_cast<std::uint32_t*>(openedScreen()->pixels.data());
        for (int i = 0; i < 415 * 600; i += 97) pixels[i] = static_cast<std::uint32_t>(frame);
        markScreenLines(frame % 600, 10);
        unlockScreen(1, 0);
        EXPECT_TRUE(openedScreen()->locked);
        unlockScreen(-1, -1);
        if (frame % 50 == 0) pause(12);
    }
    EXPECT_TRUE(marksClearedWithin(std::chrono::seconds(5)));
}

display::PassCounts passCountsNow() {
    lockScreen();
    const display::PassCounts counts = display::passCounts();
    unlockScreen(1, 0);
    return counts;
}

// Waits until a pass has run since the counts were taken.
bool passRunSince(const display::PassCounts& since) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        const display::PassCounts now = passCountsNow();
        if (now.presented + now.skipped > since.presented + since.skipped) return true;
        pause(5);
    }
    return false;
}

void writeEveryPixel(std::uint32_t value) {
    auto* pixels = reinterpret_cast<std::uint32_t*>(openedScreen()->pixels.data());
    std::fill_n(pixels, 415 * 600, value);
}

// Each row: what happens after a pass has shown the whole Screen, whether
// the skips are on, and whether the next pass must present (copy and
// compare the marked lines) rather than skip.
struct PassCase {
    const char* name;
    void (*between)();
    bool skips;
    bool presents;
};

const PassCase kPassCases[] = {
    {"a write, its lines marked", [] { writeEveryPixel(0xFF102030u); markScreenLines(0, 600); }, true, true},
    {"a write reported, marked by the frame's unlock",
     [] {
         writeEveryPixel(0xFF405060u);
         screenWritten();
         unlockScreen(-1, -1);
         lockScreen();
     },
     true, true},
    {"a write of a few lines", [] { writeEveryPixel(0xFF708090u); markScreenLines(200, 3); }, true, true},
    {"a repaint asked", [] { display::markAllLines(*openedScreen()); }, true, true},
    {"the frame's marks alone",
     [] {
         unlockScreen(-1, -1);
         lockScreen();
     },
     true, false},
    {"nothing at all", [] {}, true, false},
    {"the frame's marks alone, skips off",
     [] {
         unlockScreen(-1, -1);
         lockScreen();
     },
     false, true},
};

TEST_F(ScreenTest, APassAfterAChangePresentsItAndOneAfterNoneSkips) {
    for (const PassCase& c : kPassCases) {
        // Every line written and marked: the pass after it leaves the window
        // showing the whole Screen.
        lockScreen();
        writeEveryPixel(0xFF000000u | static_cast<std::uint32_t>(&c - kPassCases));
        markScreenLines(0, 600);
        unlockScreen(1, 0);
        ASSERT_TRUE(marksClearedWithin(std::chrono::seconds(5))) << c.name;
        setWorkSkips(c.skips);
        ASSERT_TRUE(passRunSince(passCountsNow())) << c.name;

        lockScreen();
        const display::PassCounts before = display::passCounts();
        c.between();
        unlockScreen(1, 0);
        ASSERT_TRUE(passRunSince(before)) << c.name;
        EXPECT_TRUE(marksClearedWithin(std::chrono::seconds(5))) << c.name;  // skipped or not
        const display::PassCounts after = passCountsNow();
        if (c.presents) {
            EXPECT_GE(after.presented, before.presented + 1) << c.name;
        } else {
            EXPECT_EQ(after.presented, before.presented) << c.name;
            EXPECT_GT(after.skipped, before.skipped) << c.name;
        }
        setWorkSkips(true);
    }
}

TEST(ScreenClosed, LockAndUnlockDoNothingWithoutAScreen) {
    ASSERT_EQ(openedScreen(), nullptr);
    lockScreen();
    unlockScreen(-1, -1);
    markScreenLines(0, 600);
    closeScreen();
    EXPECT_EQ(openedScreen(), nullptr);
}

// Both systems' paths, on every platform: the separator is the system's.
TEST(WindowTitle, IsTheProgramFileNameWithoutDirectoryAndExtension) {
    struct Case {
        const char* path;
        const char* title;
    };
    struct System {
        char separator;
        std::vector<Case> cases;
    };
    const System systems[] = {
        // Windows reports the program's path with backslashes; a slash is a
        // character of the name like any other.
        {'\\',
         {
             {"C:\\games\\demo.exe", "demo"},
             {"my.game.exe", "my.game"},
             {"D:\\x\\demo.exe", "demo"},
             {"C:\\Program Files\\Pizzadrop\\pizzadrop.exe", "pizzadrop"},
             {"C:\\dir.with.dots\\plain", "plain"},
             {"nodir", "nodir"},
             {"C:\\trailing\\", ""},
             {"C:\\a/b.exe", "a/b"},
         }},
        {'/',
         {
             {"/usr/games/pizzadrop", "pizzadrop"},
             {"/home/a/demo.exe", "demo"},
             {"/x/my.game.exe", "my.game"},
             {"relative/name", "name"},
             {"nodir", "nodir"},
             {"/dir.with.dots/plain", "plain"},
             {"/trailing/", ""},
             {"/a\\b.exe", "a\\b"},
         }},
    };
    for (const auto& [separator, cases] : systems) {
        for (const auto& [path, title] : cases) EXPECT_EQ(windowTitleFromPath(path, separator), title) << path;

        // The path is cut to 126 characters before the name is taken.
        const std::string longPath = separator + std::string(120, 'd') + separator + "abcdefghij.exe";
        EXPECT_EQ(windowTitleFromPath(longPath.c_str(), separator), "abcd") << separator;  // 122 + 4 characters
    }
}

}  // namespace
}  // namespace pizzadrop
