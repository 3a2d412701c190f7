// The toy on a desktop that runs at a scale of its own, which the root
// window's Xft.dpi resource tells (96 at 100 %; 192 at 200 %, as GNOME and
// KDE set it on a 4K laptop): each Screen pixel shows as a block of f × f
// device pixels, f the whole number nearest the scale, and a press lands on
// the Screen pixel whose block holds it. Each test has its own 3840 × 2160
// Xvfb and a working directory with copies of the repository's pictures.
// What the window must show is worked out from ImageMagick's reading of
// those pictures, never from the program's reader.
//
// The suite runs on two desktops. The X program in an Xvfb with no window
// manager: the client area is the window, so its corner is where the
// program puts it. And a Windows program under Wine with openbox
// (scripts/test-windows.sh), which meets Xft.dpi as its LogPixels
// (wine-launch.sh hands it over): the window manager's frame, as thick as
// the DPI makes it, lies around the client area, so there the client area's
// size and its place wholly on the screen are checked; and Wine takes its
// DPI only as the program starts, so the change while running is skipped.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "xsession.h"

namespace pizzadrop::e2e {
namespace {

constexpr const char* kCaption = "pizzadrop";
const std::filesystem::path kData = PIZZADROP_DATA_DIR;
constexpr int kScreenWidth = 3840;
constexpr int kScreenHeight = 2160;
constexpr const char* k200Percent = "Xft.dpi:\t192\n";
constexpr const char* k100Percent = "Xft.dpi:\t96\n";
// A press drops a pizza only after a frame has seen the pointer over the
// window with no button down.
constexpr std::chrono::milliseconds kPointerSeen{100};

int floorHalf(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

// The client area of a window of factor f centred on the screen as at 100 %:
// its corner at half the room left, rounded down.
Rect centredAt(int f) {
    return {floorHalf(kScreenWidth - kClientWidth * f), floorHalf(kScreenHeight - kClientHeight * f),
            kClientWidth * f, kClientHeight * f};
}

// Whether the sprite shows pixel for pixel with its corner at (left, top).
bool spriteShowsAt(const Picture& picture, const Picture& sprite, int left, int top) {
    for (int y = 0; y < sprite.height; ++y) {
        for (int x = 0; x < sprite.width; ++x) {
            const std::uint32_t s = sprite.at(x, y);
            if (s == kMagenta) continue;
            const int px = left + x, py = top + y;
            if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) continue;
            if (picture.at(px, py) != s) return false;
        }
    }
    return true;
}

class ScaleTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        background = decodePicture((kData / "background.bmp").string());
        sprite = decodePicture((kData / "pizza.bmp").string());
    }

    void SetUp() override {
        ASSERT_EQ(background.width, kClientWidth + 2 * kRestOffset) << "ImageMagick did not decode background.bmp";
        ASSERT_EQ(sprite.width, kPizzaWidth) << "ImageMagick did not decode pizza.bmp";
        ASSERT_EQ(sprite.height, kPizzaHeight);
    }

    // Sets the desktop's resources, fills the working directory, starts the
    // program and hands its window the focus.
    testing::AssertionResult start(const std::optional<std::string>& resources) {
        if (!session.ready()) return testing::AssertionFailure() << session.why();
        if (workDir.path().empty()) return testing::AssertionFailure() << "no working directory";
        if (resources && !session.setResources(*resources)) return testing::AssertionFailure() << "no resources set";
        const std::filesystem::path dir = workDir.path();
        std::error_code error;
        for (const char* name : {"background.bmp", "pizza.bmp"}) {
            if (!std::filesystem::copy_file(kData / name, dir / name, error))
                return testing::AssertionFailure() << "cannot put " << name << " into " << dir << ": " << error.message();
        }
        session.launch(programUnderTest(), workDir.path());
        window = session.findWindow(kCaption, kPatience + launchAllowance());
        if (window == 0) {
            return testing::AssertionFailure() << "no window appeared; the program " << session.program().state()
                                               << ", standard error: " << session.program().standardError();
        }
        session.focus(window);
        return testing::AssertionSuccess();
    }

    // Waits for the client area to settle at the expected place, returning
    // the last one seen.
    std::optional<Rect> awaitRect(const Rect& expected) {
        std::optional<Rect> seen;
        waitUntil([&] { return (seen = session.clientRect(window)) == expected; });
        return seen;
    }

    // Waits for the client area of a window at f: centred as at 100 % where
    // the program places its window itself; framed by a window manager, of
    // that size and wholly on the screen. Empty when it came, else what was
    // seen last.
    std::string awaitClientAreaAt(int f) {
        std::optional<Rect> seen;
        const bool placed = waitUntil([&] {
            seen = session.clientRect(window);
            if (!seen) return false;
            if (!session.windowManaged()) return *seen == centredAt(f);
            return seen->width == kClientWidth * f && seen->height == kClientHeight * f && seen->x >= 0 &&
                   seen->y >= 0 && seen->x + seen->width <= kScreenWidth && seen->y + seen->height <= kScreenHeight;
        });
        if (placed) return "";
        std::ostringstream text;
        text << "the client area is ";
        if (seen)
            text << *seen;
        else
            text << "gone";
        text << ", where " << (session.windowManaged() ? "one of " : "") << centredAt(f)
             << (session.windowManaged() ? "'s size wholly on the screen" : "") << " was expected";
        return text.str();
    }

    // Waits for the window to show the picture as f × f blocks, returning
    // the last complaint.
    std::string awaitBlocks(const Picture& expected, int f) {
        std::string complaint;
        waitUntil([&] {
            const Picture blocks = screenPixelsOf(session.readWindow(window), f, complaint);
            if (complaint.empty()) complaint = difference(blocks, expected);
            return complaint.empty();
        });
        return complaint;
    }

    // Waits for the one window of the program's caption that is not the
    // one shown now, and takes it.
    testing::AssertionResult awaitRebuiltWindow() {
        WindowId rebuilt = 0;
        const bool replaced = waitUntil([&] {
            const std::vector<WindowId> named = session.windowsNamed(kCaption, false);
            rebuilt = named.size() == 1 && named.front() != window ? named.front() : 0;
            return rebuilt != 0 && session.viewable(rebuilt);
        });
        if (!replaced)
            return testing::AssertionFailure() << "the window was not replaced; windows named " << kCaption << ": "
                                               << session.windowsNamed(kCaption, false).size();
        window = rebuilt;
        return testing::AssertionSuccess();
    }

    void expectEscapeEndsWithZero() {
        session.focus(window);
        ASSERT_TRUE(session.tapKey("Escape"));
        const std::optional<int> code = session.program().waitExit();
        ASSERT_TRUE(code) << "still running after Escape";
        EXPECT_EQ(*code, 0) << "standard error: " << session.program().standardError();
    }

    static inline Picture background;
    static inline Picture sprite;
    TempDir workDir;  // outlives the session, which ends the program
    XSession session{kScreenWidth, kScreenHeight};
    WindowId window = 0;
};

struct Desktop {
    const char* name;
    std::optional<std::string> resources;
    int factor;
};

void PrintTo(const Desktop& d, std::ostream* out) { *out << d.name; }

class DesktopScaleTest : public ScaleTest, public testing::WithParamInterface<Desktop> {};

// The client area is the Screen f times over, centred as at 100 %, and the
// resting picture shows in f × f blocks of exactly its colours.
TEST_P(DesktopScaleTest, ClientAreaIsTheScreenFTimesOverCentredAndShowsTheRestingPictureInBlocks) {
    const Desktop& desktop = GetParam();
    ASSERT_TRUE(start(desktop.resources));
    EXPECT_EQ(awaitClientAreaAt(desktop.factor), "");
    EXPECT_EQ(awaitBlocks(restingPicture(background), desktop.factor), "");
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, DesktopScaleTest,
    testing::Values(Desktop{"At200Percent", k200Percent, 2},
                    // 1.5 is a half: it rounds up.
                    Desktop{"At150Percent", "Xft.dpi:\t144\n", 2},
                    // Among other resources, with blanks around the name.
                    Desktop{"At300PercentAmongOtherResources",
                            "Xcursor.size:\t24\n Xft.dpi :  288\nXft.antialias:\t1\n", 3},
                    Desktop{"At125PercentAsAt100", "Xft.dpi:\t120\n", 1},
                    Desktop{"WithoutTheResourceAsAt100", std::nullopt, 1}),
    [](const testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

// A press at a device pixel lands on the Screen pixel whose block holds it:
// device (601, 121) is Screen (300, 60), the right column of its block, so
// a position rounded to the nearest Screen pixel would drop the pizza one
// column further right; the pizza's left edge is 47 Screen pixels left of
// that. Every picture read while it falls is made of whole blocks.
TEST_F(ScaleTest, APressAtADevicePixelDropsThePizzaUnderItsScreenPixel) {
    ASSERT_TRUE(start(k200Percent));
    ASSERT_EQ(awaitClientAreaAt(2), "");
    ASSERT_EQ(awaitBlocks(restingPicture(background), 2), "");
    const std::optional<Rect> area = session.clientRect(window);
    ASSERT_TRUE(area) << "window gone";
    constexpr int kDeviceX = 601, kDeviceY = 121;
    constexpr int kScreenX = kDeviceX / 2, kScreenY = kDeviceY / 2;
    constexpr int kLeft = kScreenX - kPizzaHalfWidth;
    session.movePointer(area->x + kDeviceX, area->y + kDeviceY);
    std::this_thread::sleep_for(kPointerSeen);
    session.pressButton(1);
    // The pizza's columns, all lines, as Screen pixels: it falls from
    // kScreenY − 46, so the first picture that shows it may show it lower.
    const Rect columns{2 * kLeft, 0, 2 * kPizzaWidth, 2 * kClientHeight};
    std::string complaint = "no pizza showed with its left edge at Screen x " + std::to_string(kLeft);
    const bool dropped = waitUntil([&] {
        std::string blocks;
        const Picture strip = screenPixelsOf(session.readWindow(window, columns), 2, blocks);
        if (!blocks.empty()) return (complaint = blocks), false;
        for (int top = kScreenY - kPizzaHalfHeight; top <= kClientHeight - kPizzaHalfHeight; ++top)
            if (spriteShowsAt(strip, sprite, 0, top)) return true;
        return false;
    });
    session.releaseButton(1);
    EXPECT_TRUE(dropped) << complaint;
    expectEscapeEndsWithZero();
}

TEST_F(ScaleTest, EscapeEndsWithCodeZero) {
    ASSERT_TRUE(start(k200Percent));
    ASSERT_EQ(awaitClientAreaAt(2), "");
    expectEscapeEndsWithZero();
}

// The desktop goes from 100 % to 200 % while the toy runs: the window is
// built again at the new factor, its centre where it was, fully redrawn.
// The Screen's centre stays put, so the new window is centred as the old one.
TEST_F(ScaleTest, AChangeOfScaleWhileRunningRebuildsTheWindowAtTheNewFactor) {
    if (!followsScaleChanges()) GTEST_SKIP() << "the program under test takes the desktop's scale only as it starts";
    ASSERT_TRUE(start(k100Percent));
    ASSERT_EQ(awaitRect(centredAt(1)), centredAt(1));
    ASSERT_EQ(awaitBlocks(restingPicture(background), 1), "");

    ASSERT_TRUE(session.setResources(k200Percent));
    ASSERT_TRUE(awaitRebuiltWindow());
    const Rect expected{centredAt(1).x - kClientWidth / 2 - 1, centredAt(1).y - kClientHeight / 2,
                        2 * kClientWidth, 2 * kClientHeight};  // (1712, 780) less 207.5 and 300, rounded down
    EXPECT_EQ(awaitRect(expected), expected);
    EXPECT_EQ(awaitBlocks(restingPicture(background), 2), "");

    // The same scale again leaves the window as it is.
    ASSERT_TRUE(session.setResources(k200Percent));
    EXPECT_TRUE(holdsFor([&] { return session.windowsNamed(kCaption, false) == std::vector<WindowId>{window}; },
                         std::chrono::milliseconds(500)));

    // And back at 100 %, centred on the same point, 1919 + 0.5 below the
    // half that the first placement rounded down: (1711, 780).
    ASSERT_TRUE(session.setResources(k100Percent));
    ASSERT_TRUE(awaitRebuiltWindow());
    const Rect back{expected.x + kClientWidth / 2, expected.y + kClientHeight / 2, kClientWidth, kClientHeight};
    EXPECT_EQ(awaitRect(back), back);
    EXPECT_EQ(awaitBlocks(restingPicture(background), 1), "");
    expectEscapeEndsWithZero();
}

// No display mode is 415 pixels wide (Xvfb has none, nor has Wine's
// desktop): Alt+Enter tears the window down and builds it again where it
// was, at the same factor, fully redrawn.
TEST_F(ScaleTest, AltEnterWithoutAFittingModeRebuildsTheWindowInPlaceAtTheSameFactor) {
    ASSERT_TRUE(start(k200Percent));
    ASSERT_EQ(awaitClientAreaAt(2), "");
    ASSERT_EQ(awaitBlocks(restingPicture(background), 2), "");
    const std::optional<Rect> before = session.clientRect(window);
    ASSERT_TRUE(before) << "window gone";
    session.focus(window);
    ASSERT_TRUE(session.tapKey("Return", {"Alt_L"}));
    ASSERT_TRUE(awaitRebuiltWindow());
    EXPECT_EQ(awaitRect(*before), before);
    EXPECT_EQ(awaitBlocks(restingPicture(background), 2), "");
    expectEscapeEndsWithZero();
}

}  // namespace
}  // namespace pizzadrop::e2e
