// The toy on Wayland as a user meets it, under a sway of each test's own:
// the window sway shows, what it settles to, what a click drops, how it
// answers the close request, Alt+Enter and Escape, what becomes of it when
// the compositor dies, and its picture at an output scale of 2. What the
// window must show is worked out from ImageMagick's reading of the pictures
// and the blend rule (pictures.h), as for the X tests, never from the
// program's own reader.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "wayland/session.h"

namespace pizzadrop::e2e {
namespace {

constexpr const char* kCaption = "pizzadrop";

std::filesystem::path dataDir() {
    // The stage copies the pictures where its user can read them when the
    // repository is out of that user's reach.
    const char* given = std::getenv("PIZZADROP_E2E_DATA_DIR");
    return given && *given ? given : PIZZADROP_DATA_DIR;
}

constexpr int kBackgroundWidth = kClientWidth + 2 * kRestOffset;
constexpr int kBackgroundHeight = kClientHeight + 2 * kRestOffset;

// Where the tests drop their pizzas, in client coordinates: high up, and
// right of the middle, so that the columns left of it show the shake alone.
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
// Long enough for dozens of the program's polls and presentation passes.
constexpr std::chrono::milliseconds kQuietSpell{1000};

Picture black() {
    return {kClientWidth, kClientHeight,
            std::vector<std::uint32_t>(static_cast<std::size_t>(kClientWidth) * kClientHeight, 0)};
}

enum class Pictures { Both, None };

class WaylandTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (geteuid() == 0) return;  // every test skips
        background = decodePicture((dataDir() / "background.bmp").string());
        sprite = decodePicture((dataDir() / "pizza.bmp").string());
    }

    void SetUp() override {
        if (geteuid() == 0) {
            GTEST_SKIP() << "sway does not run as root: scripts/test-wayland.sh runs these tests as an ordinary user";
        }
        ASSERT_EQ(background.width, kBackgroundWidth) << "ImageMagick did not decode background.bmp";
        ASSERT_EQ(background.height, kBackgroundHeight);
        ASSERT_EQ(sprite.width, kPizzaWidth) << "ImageMagick did not decode pizza.bmp";
        ASSERT_EQ(sprite.height, kPizzaHeight);
        session.emplace();
    }

    // Fills the working directory, starts the program at the output scale
    // given and waits for its window, which sway activates as it maps it.
    testing::AssertionResult start(Pictures which, int scale = 1, const std::vector<std::string>& settings = {}) {
        if (!session->ready()) return testing::AssertionFailure() << session->why();
        if (workDir.path().empty()) return testing::AssertionFailure() << "no working directory";
        if (scale != 1 && !session->setScale(scale)) {
            return testing::AssertionFailure() << "sway did not take the output scale " << scale;
        }
        const std::filesystem::path dir = workDir.path();
        std::error_code error;
        if (which == Pictures::Both) {
            for (const char* name : {"background.bmp", "pizza.bmp"}) {
                if (!std::filesystem::copy_file(dataDir() / name, dir / name, error)) {
                    return testing::AssertionFailure() << "cannot put " << name << " into " << dir << ": "
                                                       << error.message();
                }
            }
        }
        session->launch(programUnderTest(), workDir.path(), settings);
        return awaitWindow();
    }

    // Waits for the program's window, active and of the client's size.
    testing::AssertionResult awaitWindow() {
        std::optional<Toplevel> found;
        const bool shown = waitUntil([&] {
            found = session->toplevel();
            return (found && found->focused && found->area.width == kClientWidth &&
                    found->area.height == kClientHeight) ||
                   !session->program().running();
        }) && session->program().running();
        if (shown) {
            window = *found;
            return testing::AssertionSuccess();
        }
        auto failure = testing::AssertionFailure();
        if (found) {
            failure << "the window is " << found->area << (found->focused ? "" : ", not focused");
        } else {
            failure << "no window appeared";
        }
        return failure << "; the program " << session->program().state()
                       << ", standard error: " << session->program().standardError();
    }

    // What the window shows over the part of its client area, one pixel a
    // Screen pixel: at scale 2 each 2 x 2 block must be one colour, or
    // nothing is returned.
    Picture read(const Rect& part = kWhole) {
        const Picture shown = session->readPixels(
            {window.area.x + part.x, window.area.y + part.y, part.width, part.height});
        if (session->scale() == 1) return shown;
        return screenPixelsOf(shown, session->scale(), blockComplaint);
    }

    std::string awaitPicture(const Picture& expected) {
        std::string complaint;
        waitUntil([&] {
            const Picture shown = read();
            complaint = shown.empty() ? "nothing read; " + blockComplaint : difference(shown, expected);
            return complaint.empty();
        });
        return complaint;
    }

    // True when the window shows the picture for the whole spell.
    bool keepsShowing(const Picture& expected, std::string& complaint, std::chrono::milliseconds spell) {
        return holdsFor([&] { return (complaint = difference(read(), expected)).empty(); }, spell);
    }

    std::string awaitStill() {
        std::string complaint;
        waitUntil([&] {
            return holdsFor([&] { return (complaint = unsettled(read(), kWhole, background)).empty(); }, kStillSpell);
        });
        return complaint;
    }

    bool movePointer(int x, int y) { return session->movePointer(window.area.x + x, window.area.y + y); }

    // A press at (kDropX, kDropY), held until its pizza shows, as a slow
    // hand's would be on a busy machine; the line its top was first seen at.
    std::optional<int> dropPizza(int button = 1) {
        if (!movePointer(kDropX, kDropY)) return std::nullopt;
        std::this_thread::sleep_for(kPointerSeen);
        if (!session->pressButton(button)) return std::nullopt;
        std::optional<int> top;
        waitUntil([&] {
            const Picture strip = read(kPizzaColumns);
            return !strip.empty() && (top = pizzaTop(strip, sprite, 0));
        });
        session->releaseButton(button);
        return top;
    }

    // The lines at which the top of the pizza is seen, frame after frame,
    // until it is seen no more.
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
        ASSERT_TRUE(session->tapKey("Escape")) << "wtype failed";
        const std::optional<int> code = session->program().waitExit();
        ASSERT_TRUE(code) << "still running after Escape";
        EXPECT_EQ(*code, 0) << "standard error: " << session->program().standardError();
    }

    static inline Picture background;
    static inline Picture sprite;
    TempDir workDir;  // outlives the session, which ends the program
    std::optional<WaylandSession> session;
    Toplevel window;
    std::string blockComplaint;
};

TEST_F(WaylandTest, ShowsABlackWindowOfTheClientsSizeTitledAndNamedForTheProgram) {
    ASSERT_TRUE(start(Pictures::None));
    EXPECT_EQ(window.title, kCaption);
    EXPECT_EQ(window.appId, kCaption);
    EXPECT_TRUE(window.inhibitsIdle) << "the screen saver is not kept off while the window is there";
    EXPECT_EQ(awaitPicture(black()), "");
}

// How many times the program has committed a surface, from the requests
// libwayland prints under WAYLAND_DEBUG.
long commits(Process& program) {
    const std::string requests = program.standardError();
    long count = 0;
    for (std::size_t at = requests.find(".commit()"); at != std::string::npos; at = requests.find(".commit()", at + 1))
        ++count;
    return count;
}

// Once the fixed point is reached no line changes, so nothing more is
// committed: the toy at rest costs the compositor nothing.
TEST_F(WaylandTest, AtRestTheBackgroundIsBlendedUpFromBlackToItsFixedPoint) {
    ASSERT_TRUE(start(Pictures::Both, 1, {"WAYLAND_DEBUG=client"}));
    const Picture expected = restingPicture(background);
    EXPECT_EQ(awaitPicture(expected), "");
    std::string complaint;
    EXPECT_TRUE(keepsShowing(expected, complaint, kStillSpell)) << complaint;
    const long before = commits(session->program());
    EXPECT_GT(before, 0);
    std::this_thread::sleep_for(kQuietSpell);
    EXPECT_EQ(commits(session->program()), before) << "commits at rest";
}

// sway would scale a buffer of 415 x 600 up to the same blocks, so the
// client's own requests, which libwayland prints under WAYLAND_DEBUG, show
// that the blocks are the program's: buffers of 830 x 1200 at buffer scale 2.
TEST_F(WaylandTest, AtOutputScaleTwoEveryScreenPixelIsATwoByTwoBlockOfTheRestingPicture) {
    ASSERT_TRUE(start(Pictures::Both, 2, {"WAYLAND_DEBUG=client"}));
    const Picture expected = restingPicture(background);
    EXPECT_EQ(awaitPicture(expected), "");
    std::string complaint;
    EXPECT_TRUE(keepsShowing(expected, complaint, kStillSpell)) << complaint << " " << blockComplaint;

    const std::string requests = session->program().standardError();
    const std::regex buffer(R"(create_buffer\(new id wl_buffer@\d+, \d+, (\d+), (\d+), )");
    std::set<std::string> sizes;
    for (auto it = std::sregex_iterator(requests.begin(), requests.end(), buffer); it != std::sregex_iterator(); ++it)
        sizes.insert((*it)[1].str() + "x" + (*it)[2].str());
    EXPECT_TRUE(sizes.count("830x1200")) << "no buffer of 830 x 1200 among those made";
    EXPECT_FALSE(sizes.count("415x600")) << "a buffer of 415 x 600 at scale 2";
    EXPECT_NE(requests.find("set_buffer_scale(2)"), std::string::npos) << "the surface's buffer scale was never 2";
}

// The buffers the program made, as "WxH", in the order made, from the
// requests libwayland prints under WAYLAND_DEBUG; from the first `from`
// characters of its standard error on.
std::vector<std::string> bufferSizes(const std::string& requests, std::size_t from = 0) {
    const std::regex buffer(R"(create_buffer\(new id wl_buffer@\d+, \d+, (\d+), (\d+), )");
    std::vector<std::string> sizes;
    for (auto it = std::sregex_iterator(requests.begin() + static_cast<std::ptrdiff_t>(from), requests.end(), buffer);
         it != std::sregex_iterator(); ++it)
        sizes.push_back((*it)[1].str() + "x" + (*it)[2].str());
    return sizes;
}

// The output's scale goes from 1 to 2 while the program runs: sway sends
// the new scale, and the program's buffers follow, 830 x 1200 at buffer
// scale 2, the resting picture drawn afresh in exact 2 x 2 blocks. (sway
// would scale a 415 x 600 buffer up to the same blocks, so the buffers show
// that the blocks are the program's.)
TEST_F(WaylandTest, WhenTheOutputScaleGoesFromOneToTwoTheBuffersFollowAndTheBlocksAreExact) {
    ASSERT_TRUE(start(Pictures::Both, 1, {"WAYLAND_DEBUG=client"}));
    const Picture expected = restingPicture(background);
    ASSERT_EQ(awaitPicture(expected), "");
    const std::size_t before = session->program().standardError().size();
    ASSERT_TRUE(session->setScale(2));
    ASSERT_TRUE(awaitWindow());
    EXPECT_EQ(awaitPicture(expected), "") << blockComplaint;
    std::string complaint;
    EXPECT_TRUE(keepsShowing(expected, complaint, kStillSpell)) << complaint << " " << blockComplaint;
    const std::string requests = session->program().standardError();
    const std::vector<std::string> sizes = bufferSizes(requests, before);
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), "830x1200"), sizes.end()) << "no buffer of 830 x 1200 after the change";
    EXPECT_NE(requests.find("set_buffer_scale(2)", before), std::string::npos) << "the buffer scale never became 2";
    expectEscapeEndsWithZero();
}

// Two outputs side by side, HEADLESS-1 at scale 1 and HEADLESS-2 at scale
// 2: the window moved onto each shows the resting picture in exact blocks
// of that output's scale, in buffers made for it.
TEST_F(WaylandTest, OnTwoOutputsAtScalesOneAndTwoTheWindowTakesTheScaleOfTheOneItIsOn) {
    ASSERT_TRUE(start(Pictures::Both, 1, {"WAYLAND_DEBUG=client"}));
    const Picture expected = restingPicture(background);
    ASSERT_EQ(awaitPicture(expected), "");
    const std::optional<Rect> first = session->output();
    ASSERT_TRUE(first);
    ASSERT_TRUE(session->command("create_output")) << "sway made no second output";
    const int secondX = first->x + first->width;
    ASSERT_TRUE(session->command("output HEADLESS-2 mode 1024x1280 position " + std::to_string(secondX) +
                                 " 0 scale 2"));
    const std::string pid = std::to_string(session->program().pid());
    struct Stop {
        const char* name;
        int x;  // the window's corner in the layout
        int scale;
    };
    for (const Stop& stop : {Stop{"the second output", secondX + 40, 2}, Stop{"the first output", 20, 1}}) {
        SCOPED_TRACE(std::string("on ") + stop.name);
        const std::size_t before = session->program().standardError().size();
        ASSERT_TRUE(session->command("[pid=" + pid + "] move absolute position " + std::to_string(stop.x) + " 20"));
        ASSERT_TRUE(waitUntil([&] {
            const std::optional<Toplevel> now = session->toplevel();
            return now && now->area.x == stop.x;
        })) << "the window did not move";
        window = *session->toplevel();
        std::string complaint;
        const bool shown = waitUntil([&] {
            const Picture read = session->readPixels(window.area, stop.scale);
            const Picture screen = stop.scale == 1 ? read : screenPixelsOf(read, stop.scale, complaint);
            if (screen.empty()) {
                if (complaint.empty()) complaint = "nothing read";
                return false;
            }
            complaint = difference(screen, expected);
            return complaint.empty();
        });
        EXPECT_TRUE(shown) << complaint;
        const std::string want = std::to_string(kClientWidth * stop.scale) + "x" + std::to_string(kClientHeight * stop.scale);
        EXPECT_TRUE(waitUntil([&] {
            const std::vector<std::string> sizes = bufferSizes(session->program().standardError(), before);
            return std::find(sizes.begin(), sizes.end(), want) != sizes.end();
        })) << "no buffer of " << want << " made for the output";
    }
    expectEscapeEndsWithZero();
}

// At scale 2 the pointer still moves in Screen pixels, the surface's own
// coordinates, while the pizza is drawn in 2 x 2 blocks.
class ClickTest : public WaylandTest, public testing::WithParamInterface<int> {};

TEST_P(ClickTest, AClickDropsAPizzaUnderThePointerThatFallsOutAndShakesTheTable) {
    ASSERT_TRUE(start(Pictures::Both, GetParam()));
    ASSERT_EQ(awaitPicture(restingPicture(background)), "");
    ASSERT_TRUE(dropPizza()) << "no pizza showed with its corner " << kPizzaHalfWidth << " left of and "
                             << kPizzaHalfHeight << " above the pointer";

    const std::vector<int> tops = followPizza();
    ASSERT_FALSE(tops.empty()) << "the pizza was seen no more";
    const int first = kDropY - kPizzaHalfHeight;
    std::ostringstream seen;
    seen << "tops seen:";
    for (int top : tops) seen << " " << top;
    SCOPED_TRACE(seen.str());
    for (int top : tops) EXPECT_TRUE(onFallLine(top - first)) << "pizza at line " << top;
    EXPECT_GT(tops.size(), 1u) << "the pizza did not move down";

    std::string aside;
    EXPECT_TRUE(waitUntil([&] { return !(aside = unsettled(read(kAside), kAside, background)).empty(); }))
        << "the table did not shake";
    EXPECT_EQ(awaitStill(), "");
    expectEscapeEndsWithZero();
}

INSTANTIATE_TEST_SUITE_P(OutputScales, ClickTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return "Scale" + std::to_string(info.param); });

struct Button {
    const char* name;
    int number;  // as X numbers them
};

void PrintTo(const Button& button, std::ostream* out) { *out << button.name; }

class ButtonTest : public WaylandTest, public testing::WithParamInterface<Button> {};

// Every button the window reads drops a pizza where the pointer is.
TEST_P(ButtonTest, DropsAPizzaUnderThePointer) {
    ASSERT_TRUE(start(Pictures::Both));
    ASSERT_EQ(awaitPicture(restingPicture(background)), "");
    const std::optional<int> top = dropPizza(GetParam().number);
    ASSERT_TRUE(top) << "no pizza showed";
    EXPECT_TRUE(onFallLine(*top - (kDropY - kPizzaHalfHeight))) << "pizza at line " << *top;
}

INSTANTIATE_TEST_SUITE_P(Buttons, ButtonTest,
                         testing::Values(Button{"Right", 3}, Button{"Middle", 2}, Button{"Side", 8},
                                         Button{"Extra", 9}),
                         [](const testing::TestParamInfo<Button>& info) { return std::string(info.param.name); });

TEST_F(WaylandTest, EscapeEndsWithCodeZeroTakingTheWindowAlongAndPrintingNothing) {
    ASSERT_TRUE(start(Pictures::None));
    expectEscapeEndsWithZero();
    EXPECT_TRUE(waitUntil([&] { return session->toplevelCount() == 0; })) << "the window stayed";
    EXPECT_EQ(session->program().standardOutput(), "");
    EXPECT_EQ(session->program().standardError(), "");
}

TEST_F(WaylandTest, CloseRequestLeavesTheProgramRunningAndTheWindowOpen) {
    ASSERT_TRUE(start(Pictures::Both));
    const Picture expected = restingPicture(background);
    ASSERT_EQ(awaitPicture(expected), "");
    for (int request = 0; request < 3; ++request) ASSERT_TRUE(session->closeRequest()) << "swaymsg kill failed";

    EXPECT_TRUE(holdsFor([&] { return session->program().running() && session->toplevel(); }, kQuietSpell))
        << "the program " << session->program().state() << ", standard error: "
        << session->program().standardError();
    ASSERT_TRUE(awaitWindow());
    std::string complaint;
    EXPECT_TRUE(keepsShowing(expected, complaint, kStillSpell)) << complaint;
    expectEscapeEndsWithZero();
}

// Wayland lets a client set no display mode, so each full-screen request is
// a switch that fails: the window is rebuilt as it was, a new toplevel, and
// drawn afresh. The second round shows that the first left no half-switched
// state behind.
struct FullScreenRequest {
    const char* name;
    bool (*make)(WaylandSession& session);
};

void PrintTo(const FullScreenRequest& request, std::ostream* out) { *out << request.name; }

class FullScreenTest : public WaylandTest, public testing::WithParamInterface<FullScreenRequest> {};

TEST_P(FullScreenTest, RebuildsTheWindowAsItWasAndTheRestingPictureComesBack) {
    ASSERT_TRUE(start(Pictures::Both));
    const Picture expected = restingPicture(background);
    ASSERT_EQ(awaitPicture(expected), "");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(std::string(GetParam().name) + " number " + std::to_string(round));
        const long before = window.id;
        ASSERT_TRUE(GetParam().make(*session)) << "the request did not go out";
        EXPECT_TRUE(waitUntil([&] {
            const std::optional<Toplevel> now = session->toplevel();
            return now && now->id != before;
        })) << "the window was not rebuilt; the program " << session->program().state()
            << ", standard error: " << session->program().standardError();
        ASSERT_TRUE(awaitWindow());
        EXPECT_EQ(session->toplevelCount(), 1);
        EXPECT_EQ(awaitPicture(expected), "");
    }
    expectEscapeEndsWithZero();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, FullScreenTest,
    testing::Values(FullScreenRequest{"AltEnter", [](WaylandSession& s) { return s.tapKey("Return", {"alt"}); }},
                    // What sway's own full-screen binding asks of the window.
                    FullScreenRequest{"SwayFullScreen",
                                      [](WaylandSession& s) {
                                          return s.command("[pid=" + std::to_string(s.program().pid()) +
                                                           "] fullscreen enable");
                                      }}),
    [](const testing::TestParamInfo<FullScreenRequest>& info) { return std::string(info.param.name); });

// The compositor going away must not leave the program spinning on a dead
// connection: it says so in one line and ends with an error code of its own,
// not by a signal.
TEST_F(WaylandTest, EndsWithOneLineAndAnErrorCodeWhenTheCompositorDies) {
    ASSERT_TRUE(start(Pictures::Both));
    session->killCompositor();
    const std::optional<int> code = session->program().waitExit();
    ASSERT_TRUE(code) << "still running after sway died";
    EXPECT_GT(*code, 0);
    EXPECT_LT(*code, 128) << "a signal ended it";
    const std::string error = session->program().standardError();
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_EQ(session->program().standardOutput(), "");
}

// sway activates a window on a press in it, and the press goes on to the
// window; activation clears the buttons, so the press is forgotten and its
// release finds nothing to end. A second toy beside the first is the window
// that has the focus before.
TEST_F(WaylandTest, TheClickThatActivatesTheWindowDropsNothing) {
    ASSERT_TRUE(start(Pictures::Both));
    ASSERT_EQ(awaitPicture(restingPicture(background)), "");
    Process& other = session->launchAnother(programUnderTest(), workDir.path());
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Toplevel> shown = session->toplevelOf(other);
        return shown && shown->focused;
    })) << "the second window did not take the focus; it " << other.state() << ": " << other.standardError();
    constexpr int kBeside = kClientWidth + 60;
    ASSERT_TRUE(session->command("[pid=" + std::to_string(other.pid()) + "] move position " +
                                 std::to_string(kBeside) + " " + std::to_string(window.area.y)));
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Toplevel> shown = session->toplevelOf(other);
        const std::optional<Toplevel> first = session->toplevel();
        return shown && shown->area.x == kBeside && first && !first->focused;
    })) << "the second window did not move beside the first";

    // The pointer rests over the inactive window for a few frames first, so
    // that the press is all that changes.
    ASSERT_TRUE(movePointer(kDropX, kDropY));
    std::this_thread::sleep_for(kStillSpell);
    ASSERT_TRUE(session->pressButton(1));
    EXPECT_TRUE(waitUntil([&] {
        const std::optional<Toplevel> first = session->toplevel();
        return first && first->focused;
    })) << "the press did not activate the window";
    std::string complaint;
    EXPECT_TRUE(holdsFor([&] { return (complaint = unsettled(read(), kWhole, background)).empty(); },
                         kStillSpell))
        << "while held: " << complaint;
    ASSERT_TRUE(session->releaseButton(1));
    EXPECT_TRUE(holdsFor([&] { return (complaint = unsettled(read(), kWhole, background)).empty(); },
                         kQuietSpell))
        << "after the release: " << complaint;

    EXPECT_TRUE(dropPizza()) << "the active window took no click";
    EXPECT_FALSE(followPizza().empty()) << "the pizza did not fall out";
}

// At the first failed check of a test, what each sway shows goes into
// PIZZADROP_TRAIL_DIR (when the stage gives one).
class Trail : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override {
        saved_ = false;
        name_ = std::string(test.test_suite_name()) + "." + test.name();
    }
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (saved_ || !result.failed()) return;
        saved_ = true;
        WaylandSession::saveScreensForTrail(name_);
    }
    bool saved_ = false;
    std::string name_ = "test";
};

const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new Trail);
    return true;
}();

}  // namespace
}  // namespace pizzadrop::e2e
