// The toy as a user meets it: what the window settles to, what a click drops,
// how the table shakes when a pizza falls out, and what is left without one
// of the pictures. Each test has its own Xvfb with no window manager and a
// working directory with copies of the repository's pictures. What the window
// must show is worked out here from ImageMagick's reading of those pictures
// and the blend rule, never from the program's own reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "xsession.h"

namespace pizzadrop::e2e {
namespace {

constexpr const char* kCaption = "pizzadrop";
const std::filesystem::path kData = PIZZADROP_DATA_DIR;

constexpr int kBackgroundWidth = kClientWidth + 2 * kRestOffset;
constexpr int kBackgroundHeight = kClientHeight + 2 * kRestOffset;

// Where the tests drop their pizzas, in client coordinates: high up, so that
// a pizza stays in sight for over 70 frames, and right of the middle, so that
// the columns left of it show the shake and nothing else.
constexpr int kDropX = 300;
constexpr int kDropY = 60;
constexpr Rect kWhole{0, 0, kClientWidth, kClientHeight};
constexpr Rect kPizzaColumns{kDropX - kPizzaHalfWidth, 0, kPizzaWidth, kClientHeight};
constexpr Rect kAside{0, 0, kDropX - kPizzaHalfWidth - 16, kClientHeight};

// A press drops a pizza only after a frame has seen the pointer over the
// window with no button down: a few frames' time between a move and a press.
constexpr std::chrono::milliseconds kPointerSeen{100};
// Longer than the last one-pixel jumps of a dying shake: a window that holds
// still this long has come to rest.
constexpr std::chrono::milliseconds kStillSpell{500};
// A pizza dropped at kDropY stays in sight for over 70 frames of at least
// 18 ms, so one that fell would be seen within this spell.
constexpr std::chrono::milliseconds kNothingFalls{1500};

Picture crop(const Picture& picture, const Rect& part) {
    Picture cut{part.width, part.height, {}};
    for (int y = part.y; y < part.y + part.height; ++y) {
        const auto row = picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width;
        cut.pixels.insert(cut.pixels.end(), row + part.x, row + part.x + part.width);
    }
    return cut;
}

Picture black() {
    return {kClientWidth, kClientHeight,
            std::vector<std::uint32_t>(static_cast<std::size_t>(kClientWidth) * kClientHeight, 0)};
}

enum class Pictures { Both, NoBackground, NoPizza };

class SceneTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        background = decodePicture((kData / "background.bmp").string());
        sprite = decodePicture((kData / "pizza.bmp").string());
    }

    void SetUp() override {
        ASSERT_EQ(background.width, kBackgroundWidth) << "ImageMagick did not decode background.bmp";
        ASSERT_EQ(background.height, kBackgroundHeight);
        ASSERT_EQ(sprite.width, kPizzaWidth) << "ImageMagick did not decode pizza.bmp";
        ASSERT_EQ(sprite.height, kPizzaHeight);
    }

    // Fills the working directory, starts the program and hands its window
    // the focus, as the user's first click on it would.
    testing::AssertionResult start(Pictures which, const Picture* ownBackground = nullptr) {
        if (!session.ready()) return testing::AssertionFailure() << session.why();
        if (workDir.path().empty()) return testing::AssertionFailure() << "no working directory";
        const std::filesystem::path dir = workDir.path();
        std::error_code error;
        if (which != Pictures::NoBackground) {
            if (ownBackground ? !writeBmp((dir / "background.bmp").string(), *ownBackground)
                              : !std::filesystem::copy_file(kData / "background.bmp", dir / "background.bmp", error)) {
                return testing::AssertionFailure() << "cannot put background.bmp into " << dir;
            }
        }
        if (which != Pictures::NoPizza &&
            !std::filesystem::copy_file(kData / "pizza.bmp", dir / "pizza.bmp", error)) {
            return testing::AssertionFailure() << "cannot put pizza.bmp into " << dir << ": " << error.message();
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

    Picture read(const Rect& part = kWhole) { return session.readWindow(window, part); }

    void click(int x, int y) {
        const std::optional<Rect> area = session.clientRect(window);
        ASSERT_TRUE(area) << "window gone";
        session.click(area->x + x, area->y + y);
    }

    void movePointer(int x, int y) {
        const std::optional<Rect> area = session.clientRect(window);
        ASSERT_TRUE(area) << "window gone";
        session.movePointer(area->x + x, area->y + y);
    }

    // Waits for the window to show the picture, returning the last complaint.
    std::string awaitPicture(const Picture& expected) {
        std::string complaint;
        waitUntil([&] { return (complaint = difference(read(), expected)).empty(); });
        return complaint;
    }

    // Empty while the whole window shows a picture the background at rest
    // holds still.
    std::string settledComplaint() { return unsettled(read(), kWhole, background); }

    // Waits until the window holds still at rest for a spell, returning the
    // last complaint.
    std::string awaitStill() {
        std::string complaint;
        waitUntil([&] { return holdsFor([&] { return (complaint = settledComplaint()).empty(); }, kStillSpell); });
        return complaint;
    }

    // True when the window stays at rest for the spell; complaint says why not.
    bool staysStill(std::string& complaint, std::chrono::milliseconds spell = kNothingFalls) {
        return holdsFor([&] { return (complaint = settledComplaint()).empty(); }, spell);
    }

    // A click at (kDropX, kDropY) that drops a pizza. A hand's 60 ms click
    // spans two of the program's frames on an idle machine; on a busy one
    // they may come further apart, and a press and release that both fall
    // between two frames drop nothing, as they should. So the button stays
    // down, as a slower hand's would, until the pizza shows: a held button
    // drops one pizza however long it is held. The line at which its top was
    // first seen; none when no pizza showed.
    std::optional<int> dropPizza() {
        movePointer(kDropX, kDropY);
        std::this_thread::sleep_for(kPointerSeen);
        session.pressButton(1);
        std::optional<int> top;
        waitUntil([&] {
            const Picture strip = read(kPizzaColumns);
            return !strip.empty() && (top = pizzaTop(strip, sprite, 0));
        });
        session.releaseButton(1);
        return top;
    }

    // The lines at which the top of a pizza dropped at kDropX is seen, frame
    // after frame, until it is seen no more.
    std::vector<int> followPizza() {
        std::vector<int> tops;
        waitUntil([&] {
            const Picture strip = read(kPizzaColumns);
            if (strip.empty()) return false;
            const std::optional<int> top = pizzaTop(strip, sprite, tops.empty() ? 0 : tops.back());
            if (top && (tops.empty() || *top != tops.back())) tops.push_back(*top);
            return !top && !tops.empty();
        });
        return tops;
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
    XSession session;
    WindowId window = 0;
};

TEST_F(SceneTest, AtRestTheBackgroundIsBlendedUpFromBlackToItsFixedPoint) {
    ASSERT_TRUE(start(Pictures::Both));
    const Picture expected = restingPicture(background);
    EXPECT_EQ(awaitPicture(expected), "");
    // A fixed point: nothing moves on.
    std::string complaint;
    EXPECT_TRUE(holdsFor([&] { return (complaint = difference(read(), expected)).empty(); }, kStillSpell))
        << complaint;
}

TEST_F(SceneTest, MagentaPixelsOfTheBackgroundAreNeverDrawnSoTheScreenStaysBlackThere) {
    Picture painted = background;
    // In background coordinates. On the screen it covers columns 0 to 113
    // of lines 184 to 263; its first 6 columns lie in the margin that the
    // window never shows.
    const Rect block{10, 200, 120, 80};
    for (int y = block.y; y < block.y + block.height; ++y) {
        for (int x = block.x; x < block.x + block.width; ++x) painted.at(x, y) = kMagenta;
    }
    ASSERT_TRUE(start(Pictures::Both, &painted));
    const Picture expected = restingPicture(painted);
    ASSERT_EQ(expected.at(0, block.y - kRestOffset), 0u);
    ASSERT_NE(expected.at(block.x + block.width - kRestOffset, block.y - kRestOffset), 0u);
    EXPECT_EQ(awaitPicture(expected), "");
    std::string complaint;
    EXPECT_TRUE(holdsFor([&] { return (complaint = difference(read(), expected)).empty(); }, kStillSpell))
        << complaint;
}

TEST_F(SceneTest, AClickDropsAPizzaUnderThePointerThatFallsOutAndShakesTheTable) {
    ASSERT_TRUE(start(Pictures::Both));
    ASSERT_EQ(awaitPicture(restingPicture(background)), "");
    ASSERT_TRUE(dropPizza()) << "no pizza showed";

    const std::vector<int> tops = followPizza();
    ASSERT_FALSE(tops.empty()) << "no pizza showed with its left edge " << kPizzaHalfWidth
                               << " pixels left of the pointer";
    const int start = kDropY - kPizzaHalfHeight;
    std::ostringstream seen;
    seen << "tops seen:";
    for (int top : tops) seen << " " << top;
    SCOPED_TRACE(seen.str());
    for (int top : tops) EXPECT_TRUE(onFallLine(top - start)) << "pizza at line " << top;
    EXPECT_GT(tops.size(), 1u) << "the pizza did not move down";

    // The pizza has gone: the columns it never crossed now move with the
    // shake, then everything comes to rest again.
    std::string aside;
    EXPECT_TRUE(waitUntil([&] { return !(aside = unsettled(read(kAside), kAside, background)).empty(); }))
        << "the table did not shake";
    EXPECT_EQ(awaitStill(), "");
    // Bytes that the shake left above the background's fall to it exactly,
    // so the rest after a shake need not be the rest reached from black.
    const std::string fromBlack = difference(read(), restingPicture(background));
    RecordProperty("rest_after_shake", fromBlack.empty() ? "as from black" : fromBlack);
}

TEST_F(SceneTest, AnInstantClickDropsNothingAndAHeldButtonDropsExactlyOne) {
    ASSERT_TRUE(start(Pictures::Both));
    ASSERT_EQ(awaitPicture(restingPicture(background)), "");
    movePointer(kDropX, kDropY);
    std::string complaint;
    session.tapButton(1);
    EXPECT_TRUE(staysStill(complaint)) << "after the instant click: " << complaint;

    // Held long after its pizza has fallen out: nothing more drops while it
    // is down, and nothing when it comes up.
    session.pressButton(1);
    EXPECT_FALSE(followPizza().empty()) << "the held button dropped no pizza";
    EXPECT_EQ(awaitStill(), "");
    EXPECT_TRUE(staysStill(complaint)) << "while held: " << complaint;
    session.releaseButton(1);
    EXPECT_TRUE(staysStill(complaint)) << "after the release: " << complaint;

    // The next press drops the next pizza.
    EXPECT_TRUE(dropPizza()) << "a press after the release dropped no pizza";
    EXPECT_FALSE(followPizza().empty()) << "the pizza did not fall out";
}

TEST_F(SceneTest, WithoutTheBackgroundTheScreenStaysBlackAndAPizzasTrailNeverFades) {
    ASSERT_TRUE(start(Pictures::NoBackground));
    ASSERT_EQ(awaitPicture(black()), "");
    const std::optional<int> top = dropPizza();
    EXPECT_TRUE(top) << "no pizza showed";
    if (top) {
        EXPECT_TRUE(onFallLine(*top - (kDropY - kPizzaHalfHeight))) << "pizza at line " << *top;
    }

    // Once the pizza has fallen out nothing changes any more: with nothing
    // blended over it, its trail stays as it was last drawn.
    Picture last;
    const auto unchanged = [&] {
        Picture now = read();
        const bool same = !now.empty() && now.pixels == last.pixels;
        last = std::move(now);
        return same;
    };
    ASSERT_TRUE(waitUntil([&] { return holdsFor(unchanged, kStillSpell); })) << "the window never came to a stop";
    EXPECT_TRUE(holdsFor(unchanged, kNothingFalls)) << "the trail faded";

    // The trail lies in the pizza's columns, below where it started, down to
    // the bottom line, and each of its pixels is one of the pizza's own in
    // that column; everything else is black.
    std::vector<std::set<std::uint32_t>> columnColours(kPizzaWidth);
    for (int y = 0; y < kPizzaHeight; ++y) {
        for (int x = 0; x < kPizzaWidth; ++x) columnColours[static_cast<std::size_t>(x)].insert(sprite.at(x, y));
    }
    const int start = kDropY - kPizzaHalfHeight;
    int lit = 0;
    int litOnBottomLine = 0;
    std::ostringstream stray;
    for (int y = 0; y < kClientHeight; ++y) {
        for (int x = 0; x < kClientWidth; ++x) {
            const std::uint32_t p = last.at(x, y);
            if (p == 0) continue;
            ++lit;
            if (y == kClientHeight - 1) ++litOnBottomLine;
            const int column = x - kPizzaColumns.x;
            const bool fromPizza = column >= 0 && column < kPizzaWidth && y >= start &&
                                   columnColours[static_cast<std::size_t>(column)].count(p) > 0;
            if (!fromPizza && stray.str().empty()) stray << "(" << x << ", " << y << ") shows " << std::hex << p;
        }
    }
    EXPECT_EQ(stray.str(), "") << "a colour that no pizza drew there";
    EXPECT_GT(lit, kPizzaWidth * kPizzaHeight / 2);
    EXPECT_GT(litOnBottomLine, 0) << "the trail does not reach the bottom line";
    expectEscapeEndsWithZero();
}

TEST_F(SceneTest, WithoutThePizzaAClickShowsNothingYetTheUnseenPizzaStillShakesTheTable) {
    ASSERT_TRUE(start(Pictures::NoPizza));
    const Picture rest = restingPicture(background);
    ASSERT_EQ(awaitPicture(rest), "");
    // Held until the table shakes, as dropPizza holds it until its pizza
    // shows: nothing else shows that a frame saw the press.
    movePointer(kDropX, kDropY);
    std::this_thread::sleep_for(kPointerSeen);
    session.pressButton(1);

    // Until the shake reaches the columns the pizza never crossed, the
    // window stays exactly at rest.
    std::string before;
    EXPECT_TRUE(waitUntil([&] {
        const Picture now = read();
        if (now.empty()) return false;
        if (!unsettled(crop(now, kAside), kAside, background).empty()) return true;
        if (before.empty()) before = difference(now, rest);
        return false;
    })) << "the table did not shake";
    session.releaseButton(1);
    EXPECT_EQ(before, "") << "something showed before the shake";
    EXPECT_EQ(awaitStill(), "");
    expectEscapeEndsWithZero();
}

// Outside the client area the program sees no pointer and no buttons, so
// coming back with the button still down is no new press.
TEST_F(SceneTest, AButtonCarriedOutAndBackInDropsNoSecondPizza) {
    ASSERT_TRUE(start(Pictures::Both));
    ASSERT_EQ(awaitPicture(restingPicture(background)), "");
    movePointer(kDropX, kDropY);
    session.pressButton(1);
    ASSERT_TRUE(waitUntil([&] {
        const Picture strip = read(kPizzaColumns);
        return !strip.empty() && pizzaTop(strip, sprite, 0);
    })) << "the press dropped no pizza";

    // Left of the window for a few of its frames, then back in over columns
    // of their own, where a second pizza would show.
    movePointer(-100, kDropY);
    std::this_thread::sleep_for(kStillSpell);
    constexpr int kBackX = kPizzaHalfWidth + 10;
    constexpr Rect kBackColumns{kBackX - kPizzaHalfWidth, 0, kPizzaWidth, kClientHeight};
    movePointer(kBackX, kDropY);
    std::optional<int> second;
    EXPECT_TRUE(holdsFor(
        [&] {
            const Picture strip = read(kBackColumns);
            return !(second = strip.empty() ? std::nullopt : pizzaTop(strip, sprite, 0));
        },
        kNothingFalls))
        << "a second pizza at line " << second.value_or(-1);
    EXPECT_EQ(awaitStill(), "");
    session.releaseButton(1);
}

// Without a window manager nobody activates a window on a click; the test
// does what one would, handing the focus over while the button is down.
// Activation clears the buttons, so the press is forgotten and its release
// finds nothing to end.
TEST_F(SceneTest, TheClickThatActivatesTheWindowDropsNothing) {
    ASSERT_TRUE(start(Pictures::Both));
    ASSERT_EQ(awaitPicture(restingPicture(background)), "");
    const WindowId elsewhere = session.createWindow({0, 0, 200, 200}, "elsewhere");
    ASSERT_NE(elsewhere, 0u);
    session.focus(elsewhere);

    // The pointer rests over the inactive window for a few frames first, so
    // that the press is all that changes.
    movePointer(kDropX, kDropY);
    std::this_thread::sleep_for(kStillSpell);
    session.pressButton(1);
    session.focus(window);
    session.releaseButton(1);
    std::string complaint;
    EXPECT_TRUE(staysStill(complaint)) << complaint;

    EXPECT_TRUE(dropPizza()) << "the active window took no click";
    EXPECT_FALSE(followPizza().empty()) << "the pizza did not fall out";
}

TEST_F(SceneTest, AnInactiveWindowKeepsAnimatingButTakesNoClicks) {
    ASSERT_TRUE(start(Pictures::Both));
    ASSERT_EQ(awaitPicture(restingPicture(background)), "");
    const WindowId elsewhere = session.createWindow({0, 0, 200, 200}, "elsewhere");
    ASSERT_NE(elsewhere, 0u);
    ASSERT_TRUE(dropPizza()) << "no pizza showed";

    session.focus(elsewhere);
    // Where the pizza stood once the window had lost the focus; from then on
    // it must go on falling, or the table must shake as it falls out.
    const Picture strip = read(kPizzaColumns);
    const std::optional<int> then = strip.empty() ? std::nullopt : pizzaTop(strip, sprite, 0);
    EXPECT_TRUE(waitUntil([&] {
        const Picture now = read(kPizzaColumns);
        const std::optional<int> top = now.empty() ? std::nullopt : pizzaTop(now, sprite, 0);
        return (then && top && *top > *then) || !unsettled(read(kAside), kAside, background).empty();
    })) << "nothing moved after the window lost the focus; the pizza stood at line "
        << (then ? std::to_string(*then) : "(none)");
    EXPECT_EQ(awaitStill(), "");

    click(kDropX, kDropY);
    std::string complaint;
    EXPECT_TRUE(staysStill(complaint)) << "a click on the inactive window: " << complaint;
}

// openbox, as it comes, turns the wheel over the desktop into the previous
// or next of its four desktops, round the ends: three turns up from the
// first show the second, and the window is out of sight (unmapped, ICCCM's Iconic state),
// which Wine passes on to the program as a minimised window. The program
// runs on meanwhile, and once the user turns the wheel back the window shows
// the table again and takes a click.
TEST_F(SceneTest, TheWheelOverTheDesktopHidesTheWindowOnAnotherDesktopAndTheWheelBringsItBack) {
    ASSERT_TRUE(start(Pictures::Both));
    if (!session.windowManaged()) GTEST_SKIP() << "no window manager: nothing binds the wheel off the window";
    ASSERT_EQ(awaitPicture(restingPicture(background)), "");
    const Picture shown = read();
    session.movePointer(100, 100);
    // Three turns up, from the first desktop round the end to the second;
    // none of the way passes the first, as seven turns would.
    for (int i = 0; i < 3; ++i) {
        session.pressButton(4);
        session.releaseButton(4);
    }
    EXPECT_TRUE(waitUntil([&] { return !session.viewable(window) && !difference(read(), shown).empty(); }))
        << "the window stayed in sight";
    EXPECT_TRUE(holdsFor([&] { return session.program().running(); }, kStillSpell)) << session.program().state();
    for (int i = 0; i < 3; ++i) {
        session.pressButton(5);
        session.releaseButton(5);
    }
    ASSERT_TRUE(waitUntil([&] { return session.viewable(window); })) << "the window did not come back";
    session.focus(window);
    EXPECT_EQ(awaitStill(), "");
    // The pointer comes in first: a press is a click only after a poll that
    // saw the pointer over the window with no button down.
    movePointer(kDropX, kDropY);
    std::this_thread::sleep_for(kStillSpell);
    EXPECT_TRUE(dropPizza()) << "the window took no click after it came back";
    EXPECT_FALSE(followPizza().empty()) << "the pizza did not fall out";
    EXPECT_EQ(awaitStill(), "");
    expectEscapeEndsWithZero();
}

}  // namespace
}  // namespace pizzadrop::e2e
