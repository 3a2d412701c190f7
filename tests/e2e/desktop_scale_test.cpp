// The toy on a desktop at 200 %: a 3840 × 2160 screen whose root window
// carries the Xft.dpi resource 192, as GNOME and KDE set it on a 4K laptop.
// A Windows program under Wine meets the same setting as its LogPixels
// (wine-launch.sh hands it over). The window is the Screen at twice its
// size each way, every Screen pixel a 2 × 2 block of one colour, and a
// press lands on the Screen pixel whose block holds it. What the window must
// show is worked out from ImageMagick's reading of the pictures, as in
// scene_test.cpp.

#include <gtest/gtest.h>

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
constexpr int kDpi = 192;
constexpr int kFactor = 2;  // 192 / 96
// A press drops a pizza only after a frame has seen the pointer over the
// window with no button down.
constexpr std::chrono::milliseconds kPointerSeen{100};

// The picture at f, each pixel an f × f block.
Picture blownUp(const Picture& picture, int factor) {
    Picture big{picture.width * factor, picture.height * factor,
                std::vector<std::uint32_t>(picture.pixels.size() * static_cast<std::size_t>(factor * factor))};
    for (int y = 0; y < big.height; ++y) {
        for (int x = 0; x < big.width; ++x) big.at(x, y) = picture.at(x / factor, y / factor);
    }
    return big;
}

// The Screen's pixels as a window at f shows them: empty, with the reason,
// unless every f × f block is one colour.
Picture screenPixels(const Picture& shown, int factor, std::string& complaint) {
    if (shown.empty() || shown.width % factor != 0 || shown.height % factor != 0) {
        complaint = "read " + std::to_string(shown.width) + " x " + std::to_string(shown.height);
        return {};
    }
    Picture small{shown.width / factor, shown.height / factor, {}};
    small.pixels.resize(static_cast<std::size_t>(small.width) * static_cast<std::size_t>(small.height));
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            const std::uint32_t corner = shown.at(x - x % factor, y - y % factor);
            if (shown.at(x, y) != corner) {
                std::ostringstream text;
                text << "device pixel (" << x << ", " << y << ") is 0x" << std::hex << shown.at(x, y)
                     << ", its block's corner 0x" << corner;
                complaint = text.str();
                return {};
            }
        }
    }
    for (int y = 0; y < small.height; ++y) {
        for (int x = 0; x < small.width; ++x) small.at(x, y) = shown.at(x * factor, y * factor);
    }
    complaint.clear();
    return small;
}

// The topmost line at which the sprite shows pixel for pixel with its left
// edge at column left of the Screen; nullopt if nowhere.
std::optional<int> pizzaTopAtColumn(const Picture& screen, const Picture& sprite, int left) {
    for (int top = 0; top <= kLowestPizzaTop; ++top) {
        bool shows = true;
        for (int y = 0; shows && y < sprite.height && top + y < screen.height; ++y) {
            for (int x = 0; shows && x < sprite.width; ++x) {
                const std::uint32_t s = sprite.at(x, y);
                shows = s == kMagenta || screen.at(left + x, top + y) == s;
            }
        }
        if (shows) return top;
    }
    return std::nullopt;
}

class DesktopAt200PercentTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        background = decodePicture((kData / "background.bmp").string());
        sprite = decodePicture((kData / "pizza.bmp").string());
    }

    // The desktop's scale on the root window, the pictures in the working
    // directory, the program started and its window handed the focus.
    testing::AssertionResult start() {
        if (!session.ready()) return testing::AssertionFailure() << session.why();
        if (background.empty() || sprite.width != kPizzaWidth)
            return testing::AssertionFailure() << "ImageMagick did not decode the pictures";
        const std::filesystem::path dir = workDir.path();
        std::error_code error;
        for (const char* name : {"background.bmp", "pizza.bmp"}) {
            if (!std::filesystem::copy_file(kData / name, dir / name, error))
                return testing::AssertionFailure() << "cannot put " << name << " into " << dir;
        }
        Process xprop;
        const std::string resources = "Xft.dpi:\t" + std::to_string(kDpi) + "\n";
        if (!xprop.start({"/usr/bin/xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                          resources},
                         dir.string(), session.displayName()) ||
            xprop.waitExit() != 0)
            return testing::AssertionFailure() << "xprop did not set Xft.dpi: " << xprop.standardError();
        session.launch(programUnderTest(), dir.string());
        window = session.findWindow(kCaption, kPatience + launchAllowance());
        if (window == 0) {
            return testing::AssertionFailure() << "no window appeared; the program " << session.program().state()
                                               << ", standard error: " << session.program().standardError();
        }
        session.focus(window);
        return testing::AssertionSuccess();
    }

    // Waits for the client area to reach its size, returning the last seen.
    std::optional<Rect> awaitSize(int width, int height) {
        std::optional<Rect> seen;
        waitUntil([&] {
            seen = session.clientRect(window);
            return seen && seen->width == width && seen->height == height;
        });
        return seen;
    }

    std::string awaitRest() {
        const Picture expected = blownUp(restingPicture(background), kFactor);
        std::string complaint;
        waitUntil([&] { return (complaint = difference(session.readWindow(window), expected)).empty(); });
        return complaint;
    }

    static inline Picture background;
    static inline Picture sprite;
    TempDir workDir;  // outlives the session, which ends the program
    XSession session{kScreenWidth, kScreenHeight};
    WindowId window = 0;
};

TEST_F(DesktopAt200PercentTest, TheWindowIsTheScreenAtTwiceItsSizeShowingTheRestingPictureInTwoByTwoBlocks) {
    ASSERT_TRUE(start());
    const std::optional<Rect> area = awaitSize(kClientWidth * kFactor, kClientHeight * kFactor);
    ASSERT_TRUE(area) << "window gone";
    EXPECT_EQ(area->width, 830);
    EXPECT_EQ(area->height, 1200);
    // Wholly on the screen.
    EXPECT_GE(area->x, 0);
    EXPECT_GE(area->y, 0);
    EXPECT_LE(area->x + area->width, kScreenWidth);
    EXPECT_LE(area->y + area->height, kScreenHeight);
    EXPECT_EQ(awaitRest(), "");

    session.focus(window);
    ASSERT_TRUE(session.tapKey("Escape"));
    const std::optional<int> code = session.program().waitExit();
    ASSERT_TRUE(code) << "still running after Escape";
    EXPECT_EQ(*code, 0) << "standard error: " << session.program().standardError();
}

// Xvfb has no 415-pixel-wide mode, so the request tears the window down and
// builds it again where it was, at the same factor, showing the whole
// Screen again.
TEST_F(DesktopAt200PercentTest, AltEnterWithoutAFittingModeBringsTheWindowBackInPlaceAtTwiceTheSize) {
    ASSERT_TRUE(start());
    const std::optional<Rect> before = awaitSize(kClientWidth * kFactor, kClientHeight * kFactor);
    ASSERT_TRUE(before) << "window gone";
    ASSERT_EQ(awaitRest(), "");
    session.focus(window);
    ASSERT_TRUE(session.tapKey("Return", {"Alt_L"}));

    WindowId rebuilt = 0;
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<WindowId> named = session.windowsNamed(kCaption, false);
        rebuilt = named.size() == 1 && named.front() != window ? named.front() : 0;
        return rebuilt != 0 && session.viewable(rebuilt);
    })) << "the window was not replaced";
    window = rebuilt;
    std::optional<Rect> after;
    waitUntil([&] { return (after = session.clientRect(window)) == before; });
    EXPECT_EQ(after, before);
    EXPECT_EQ(awaitRest(), "");
}

// Device pixel (601, 121) lies in the block of Screen pixel (300, 60), the
// right column of it: a position rounded to the nearest Screen pixel would
// drop the pizza one column further right.
TEST_F(DesktopAt200PercentTest, APressDropsThePizzaUnderTheScreenPixelWhoseBlockHoldsIt) {
    constexpr int kDeviceX = 601;
    constexpr int kDeviceY = 121;
    constexpr int kScreenX = kDeviceX / kFactor;
    constexpr int kScreenY = kDeviceY / kFactor;
    ASSERT_TRUE(start());
    ASSERT_TRUE(awaitSize(kClientWidth * kFactor, kClientHeight * kFactor));
    ASSERT_EQ(awaitRest(), "");
    const std::optional<Rect> area = session.clientRect(window);
    ASSERT_TRUE(area) << "window gone";
    session.movePointer(area->x + kDeviceX, area->y + kDeviceY);
    std::this_thread::sleep_for(kPointerSeen);
    session.pressButton(1);

    // Every picture read while it falls is made of whole blocks.
    std::string blocks;
    std::optional<int> top;
    waitUntil([&] {
        const Picture screen = screenPixels(session.readWindow(window), kFactor, blocks);
        if (screen.empty()) return !blocks.empty() && blocks.rfind("read", 0) != 0;
        top = pizzaTopAtColumn(screen, sprite, kScreenX - kPizzaHalfWidth);
        return top.has_value();
    });
    session.releaseButton(1);
    EXPECT_EQ(blocks, "");
    ASSERT_TRUE(top) << "no pizza showed with its left edge at Screen column " << kScreenX - kPizzaHalfWidth;
    // Dropped at line 60, so its top starts at 14 and only falls.
    EXPECT_GE(*top, kScreenY - kPizzaHalfHeight);
}

}  // namespace
}  // namespace pizzadrop::e2e
