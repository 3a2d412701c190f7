// The toy under Debian's other Wayland compositors, each headless, each
// with its own way to read pixels and to give input: weston (libdecor draws
// the frame; pixels from its screenshooter; no input), KWin at 150 % (pixels
// from its screenshot interface, input through fake input) and mutter (input
// through its remote desktop interface; no pixels without PipeWire). What
// the window must show comes from ImageMagick's reading of the pictures and
// the blend rule (pictures.h), never from the program's own reader.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "wayland/kwin_session.h"
#include "wayland/mutter_session.h"
#include "wayland/weston_session.h"

namespace pizzadrop::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

fs::path dataDir() {
    const char* given = std::getenv("PIZZADROP_E2E_DATA_DIR");
    return given && *given ? given : PIZZADROP_DATA_DIR;
}

constexpr int kDropX = 300;
constexpr int kDropY = 60;
constexpr milliseconds kPointerSeen{100};
constexpr milliseconds kHold{60};
constexpr milliseconds kQuietSpell{1000};
// Lines of a frame's title bar that every frame has, at 100 %.
constexpr int kTitleLines = 8;

std::string testLabel() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "-" + info->name();
}

// The trail of a failed test: what the compositor showed, as a PPM in
// PIZZADROP_TRAIL_DIR.
void saveForTrail(const Picture& screen, const std::string& label) {
    const char* dir = std::getenv("PIZZADROP_TRAIL_DIR");
    if (!dir || !*dir || screen.empty()) return;
    const std::string path = std::string(dir) + "/" + label + ".bmp";
    if (writeBmp(path, screen)) std::fprintf(stderr, "the screen as the failure left it: %s\n", path.c_str());
}

class CompositorTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (geteuid() == 0) return;
        background = decodePicture((dataDir() / "background.bmp").string());
        sprite = decodePicture((dataDir() / "pizza.bmp").string());
        resting = restingPicture(background);
    }

    void SetUp() override {
        if (geteuid() == 0) GTEST_SKIP() << "the compositors do not run as root: scripts/test-wayland.sh runs these";
        ASSERT_FALSE(background.empty()) << "ImageMagick did not decode background.bmp";
        ASSERT_FALSE(sprite.empty()) << "ImageMagick did not decode pizza.bmp";
    }

    testing::AssertionResult start(Desktop& desktop, const std::vector<std::string>& settings = {}) {
        if (!desktop.ready()) return testing::AssertionFailure() << desktop.why();
        for (const char* name : {"background.bmp", "pizza.bmp"}) {
            std::error_code error;
            if (!fs::copy_file(dataDir() / name, fs::path(workDir.path()) / name, error)) {
                return testing::AssertionFailure() << "cannot copy " << name << ": " << error.message();
            }
        }
        desktop.launch(programUnderTest(), workDir.path(), settings);
        return desktop.program().running() ? testing::AssertionSuccess()
                                           : testing::AssertionFailure() << "the program did not start";
    }

    // Waits until the screen shows the resting picture whole, each Screen
    // pixel a block x block square; where its corner is.
    std::optional<Found> awaitResting(Desktop& desktop, int block, Picture& last) {
        std::optional<Found> found;
        waitUntil([&] {
            last = desktop.screen();
            return (found = findPicture(last, resting, block)).has_value() || !desktop.program().running();
        });
        return found;
    }

    // The frame's title bar, whoever draws it (libdecor, or the
    // compositor): the lines right above the client area, over its width,
    // neither black nor the desktop behind the window, whose colour the
    // screen's bottom-left corner shows.
    testing::AssertionResult frameAbove(const Picture& screen, const Found& at, int block) {
        const int lines = kTitleLines * block;
        if (at.y < lines) return testing::AssertionFailure() << "nothing above the client area";
        const std::uint32_t desktop = screen.at(0, screen.height - 1);
        int black = 0, bare = 0;
        for (int y = at.y - lines; y < at.y; ++y) {
            for (int x = at.x; x < at.x + kClientWidth * block; ++x) {
                black += screen.at(x, y) == 0;
                bare += screen.at(x, y) == desktop;
            }
        }
        if (black == 0 && bare == 0) return testing::AssertionSuccess();
        saveForTrail(screen, testLabel() + "-frame");
        return testing::AssertionFailure() << black << " black pixels and " << bare << " of the desktop's (0x"
                                           << std::hex << desktop << ") where the frame should be above the client area";
    }

    static inline Picture background;
    static inline Picture sprite;
    static inline Picture resting;
    TempDir workDir;
};

// weston, with no frame of its own: libdecor's, over its cairo plugin.

class WestonTest : public CompositorTest {};

TEST_F(WestonTest, LibdecorsFrameStandsAboveTheExactRestingPicture) {
    WestonSession weston(1024, 900, 1);
    ASSERT_TRUE(start(weston));
    Picture screen;
    const std::optional<Found> at = awaitResting(weston, 1, screen);
    if (!at) saveForTrail(screen, testLabel());
    ASSERT_TRUE(at) << "the resting picture never showed whole; the program " << weston.program().state()
                    << ", standard error: " << weston.program().standardError();
    EXPECT_TRUE(frameAbove(screen, *at, 1));
    EXPECT_EQ(weston.program().standardError(), "") << "libdecor found no plugin?";

    // weston gives no way in for keys: the program ends by a signal.
    ::kill(weston.program().pid(), SIGTERM);
    EXPECT_TRUE(weston.program().waitExit()) << "still running after SIGTERM";
}

TEST_F(WestonTest, AtOutputScaleTwoEveryScreenPixelIsATwoByTwoBlockOfTheRestingPicture) {
    WestonSession weston(640, 700, 2);
    ASSERT_TRUE(start(weston, {"WAYLAND_DEBUG=client"}));
    Picture screen;
    const std::optional<Found> at = awaitResting(weston, 2, screen);
    if (!at) saveForTrail(screen, testLabel());
    ASSERT_TRUE(at) << "the resting picture never showed in 2 x 2 blocks; the program " << weston.program().state();
    const std::string requests = weston.program().standardError();
    EXPECT_NE(requests.find("set_buffer_scale(2)"), std::string::npos) << "the surface's buffer scale was never 2";
    ::kill(weston.program().pid(), SIGTERM);
    EXPECT_TRUE(weston.program().waitExit()) << "still running after SIGTERM";
}

// KWin at 150 % on 1920 x 1080 logical pixels (2880 x 1620 device pixels):
// the factor is 2, and each Screen pixel an exact 2 x 2 block of device
// pixels, which only a buffer of device pixels mapped 1:1 gives.

constexpr int kKWinWidth = 1920;
constexpr int kKWinHeight = 1080;
constexpr double kKWinScale = 1.5;

class KWinTest : public CompositorTest {};

TEST_F(KWinTest, AtOneAndAHalfEveryScreenPixelIsATwoByTwoBlockOfTheRestingPicture) {
    KWinSession kwin(kKWinWidth, kKWinHeight, kKWinScale);
    ASSERT_TRUE(start(kwin, {"WAYLAND_DEBUG=client"}));
    Picture screen;
    const std::optional<Found> at = awaitResting(kwin, 2, screen);
    if (!at) saveForTrail(screen, testLabel());
    EXPECT_EQ(screen.width, 2880);
    EXPECT_EQ(screen.height, 1620);
    ASSERT_TRUE(at) << "the resting picture never showed in exact 2 x 2 blocks"
                    << (findPicture(screen, resting, 1) ? " (it shows at 1 x 1)" : "") << "; the program "
                    << kwin.program().state();
    // Where KWin put it: at 150 % a corner at an odd logical x or y would
    // lie on half a device pixel.
    RecordProperty("client_area_corner_device_pixels", std::to_string(at->x) + "," + std::to_string(at->y));
    // KWin draws the frame itself, in its Breeze style.
    EXPECT_TRUE(frameAbove(screen, *at, 2));
    std::string complaint;
    EXPECT_TRUE(holdsFor([&] {
        const Picture now = kwin.screen();
        const Picture shown = readBlocks(now, at->x, at->y, kClientWidth, kClientHeight, 2, complaint);
        if (complaint.empty()) complaint = difference(shown, resting);
        return complaint.empty();
    }, milliseconds(500))) << complaint;
    ASSERT_TRUE(kwin.typeKey("Escape"));
    const std::optional<int> code = kwin.program().waitExit();
    ASSERT_TRUE(code) << "still running after Escape";
    EXPECT_EQ(*code, 0);
}

// KWin centres the window; at 150 % a window at an odd logical x or y
// would lie on half a device pixel, where KWin might resample even a buffer
// of device pixels mapped 1:1. Moved there by a KWin script, it still shows
// exact blocks (KWin 5.27 puts it on a whole device pixel).
TEST_F(KWinTest, MovedToAnOddLogicalPlaceTheBlocksStayExact) {
    KWinSession kwin(kKWinWidth, kKWinHeight, kKWinScale);
    ASSERT_TRUE(start(kwin));
    Picture screen;
    const std::optional<Found> at = awaitResting(kwin, 2, screen);
    ASSERT_TRUE(at) << "the resting picture never showed in exact 2 x 2 blocks";
    ASSERT_TRUE(kwin.runScript("var c = workspace.activeClient;\n"
                               "if (c) { var g = c.frameGeometry;\n"
                               "  c.frameGeometry = {x: 753, y: 241, width: g.width, height: g.height}; }\n"))
        << "KWin took no script";
    std::optional<Found> moved;
    EXPECT_TRUE(waitUntil([&] {
        screen = kwin.screen();
        moved = findPicture(screen, resting, 2);
        return moved && (moved->x != at->x || moved->y != at->y);
    })) << "the window did not show in exact 2 x 2 blocks after the move"
        << (findPicture(screen, resting, 1) ? "" : " (nor anywhere whole)");
    if (!moved) saveForTrail(screen, testLabel());
    if (moved) {
        RecordProperty("moved_corner_device_pixels", std::to_string(moved->x) + "," + std::to_string(moved->y));
    }
}

TEST_F(KWinTest, AClickDropsItsExactPizzaAndEscapeEndsWithZero) {
    KWinSession kwin(kKWinWidth, kKWinHeight, kKWinScale);
    ASSERT_TRUE(start(kwin));
    Picture screen;
    const std::optional<Found> at = awaitResting(kwin, 2, screen);
    if (!at) saveForTrail(screen, testLabel());
    ASSERT_TRUE(at) << "the resting picture never showed in exact 2 x 2 blocks";
    // The middle of Screen pixel (kDropX, kDropY)'s block, in logical pixels.
    const double x = (at->x + 2 * kDropX + 1) / kKWinScale;
    const double y = (at->y + 2 * kDropY + 1) / kKWinScale;
    ASSERT_TRUE(kwin.movePointerTo(x, y));
    std::this_thread::sleep_for(kPointerSeen);
    ASSERT_TRUE(kwin.pressButton(1));
    // The pizza's columns alone, a screenshot quick enough to see the pizza
    // before it has fallen out: an area of logical pixels that starts at an
    // even logical x and y, so on a whole device pixel.
    const int left = kDropX - kPizzaHalfWidth;
    const auto evenBelow = [](double v) { return static_cast<int>(std::floor(v / 2)) * 2; };
    const int areaX = evenBelow((at->x + 2 * left) / kKWinScale);
    const int areaY = evenBelow(at->y / kKWinScale);
    const Rect logical{areaX, areaY, static_cast<int>(std::ceil(2 * kPizzaWidth / kKWinScale)) + 4,
                       static_cast<int>(std::ceil(2 * kClientHeight / kKWinScale)) + 4};
    const int offsetX = at->x + 2 * left - static_cast<int>(areaX * kKWinScale);
    const int offsetY = at->y - static_cast<int>(areaY * kKWinScale);
    std::optional<int> top;
    std::string complaint;
    waitUntil([&] {
        const Picture strip = readBlocks(kwin.area(logical), offsetX, offsetY, kPizzaWidth, kClientHeight, 2,
                                         complaint);
        return !strip.empty() && (top = pizzaTop(strip, sprite, 0));
    });
    ASSERT_TRUE(kwin.releaseButton(1));
    ASSERT_TRUE(top) << "no exact pizza showed under the pointer " << complaint;
    EXPECT_TRUE(onFallLine(*top - (kDropY - kPizzaHalfHeight))) << "pizza at line " << *top;
    ASSERT_TRUE(kwin.typeKey("Escape"));
    const std::optional<int> code = kwin.program().waitExit();
    ASSERT_TRUE(code) << "still running after Escape";
    EXPECT_EQ(*code, 0) << kwin.program().standardError();
}

// mutter: no pixels here (they go out only through PipeWire). Where the
// pointer is comes from the program's own view of it, which libwayland
// prints under WAYLAND_DEBUG: the surface it entered and the place on it.

constexpr int kMutterWidth = 1920;
// How near a point the pointer must come (libdecor's buttons are 32 x 24),
// and the longest step it is moved by.
constexpr int kNear = 3;
constexpr int kShortStep = 8;
constexpr int kMutterHeight = 1080;

class MutterTest : public CompositorTest {
protected:
    void SetUp() override {
        CompositorTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mutter = std::make_unique<MutterSession>(kMutterWidth, kMutterHeight);
        ASSERT_TRUE(mutter->ready()) << mutter->why();
    }

    // Starts the program and waits for its first frame; a harmless key
    // first brings the seat its keyboard.
    testing::AssertionResult startShown() {
        auto started = start(*mutter, {"WAYLAND_DEBUG=client"});
        if (!started) return started;
        // The seat has a keyboard and a pointer only once each has been used.
        if (!mutter->typeKey("Shift_L")) return testing::AssertionFailure() << "the remote desktop took no key";
        if (!mutter->movePointerBy(1, 1)) return testing::AssertionFailure() << "the remote desktop took no motion";
        const bool shown = waitUntil([&] {
            return !mutter->program().running() ||
                   std::regex_search(mutter->program().standardError(), std::regex(R"(xdg_surface@\d+\.ack_configure)"));
        }) && mutter->program().running();
        return shown ? testing::AssertionSuccess()
                     : testing::AssertionFailure() << "no window; the program " << mutter->program().state() << ": "
                                                   << mutter->program().standardError().substr(0, 4000);
    }

    // The program's main surface: the one it made its xdg_surface of.
    std::string mainSurface() {
        std::smatch match;
        const std::string requests = mutter->program().standardError();
        if (!std::regex_search(requests, match, std::regex(R"(get_xdg_surface\(new id xdg_surface@\d+, (wl_surface@\d+)\))")))
            return {};
        return match[1].str();
    }

    // Where the pointer is, in the main surface's coordinates, as the
    // program was last told: the surface it last entered (the main one or
    // one of libdecor's, placed by their set_position) and the place on it.
    // The program and libdecor each have a wl_pointer; the one told last
    // counts.
    std::optional<Found> pointerSpot() {
        const std::string log = mutter->program().standardError();
        const std::string main = mainSurface();
        if (main.empty()) return std::nullopt;
        std::smatch match;
        std::map<std::string, std::string> childOf;  // wl_subsurface -> its wl_surface
        std::map<std::string, Found> offset{{main, {0, 0}}};
        const std::regex sub(R"(get_subsurface\(new id (wl_subsurface@\d+), (wl_surface@\d+), )");
        const std::regex place(R"((wl_subsurface@\d+)\.set_position\((-?\d+), (-?\d+)\))");
        const std::regex event(R"((wl_pointer@\d+)\.(enter|motion|leave)\(([^)]*)\))");
        std::map<std::string, std::string> on;  // wl_pointer -> the surface it is on
        std::optional<Found> spot;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            if (std::regex_search(line, match, sub)) {
                childOf[match[1].str()] = match[2].str();
            } else if (std::regex_search(line, match, place)) {
                offset[childOf[match[1].str()]] = {std::stoi(match[2].str()), std::stoi(match[3].str())};
            } else if (std::regex_search(line, match, event)) {
                const std::string pointer = match[1].str();
                const std::string kind = match[2].str();
                std::vector<std::string> args;
                std::istringstream list(match[3].str());
                for (std::string arg; std::getline(list, arg, ',');) args.push_back(arg.substr(arg.find_first_not_of(' ')));
                if (kind == "leave") {
                    on.erase(pointer);
                    spot.reset();
                    continue;
                }
                if (kind == "enter" && args.size() == 4) on[pointer] = args[1];
                if (args.size() < 3 || !on.count(pointer) || !offset.count(on[pointer])) continue;
                const Found& at = offset[on[pointer]];
                spot = Found{at.x + static_cast<int>(std::floor(std::stod(args[args.size() - 2]))),
                             at.y + static_cast<int>(std::floor(std::stod(args.back())))};
            }
        }
        return spot;
    }

    // The pointer to within kNear of (x, y) of the main surface. mutter
    // gives no absolute motion here, and it does not move the pointer by
    // exactly the steps it is given: first steps down and right until the
    // program has seen the pointer on one of its surfaces, then short steps
    // toward the point, corrected by where the program sees it, until it is
    // there.
    bool pointTo(int x, int y) {
        // Long steps are taken as faster motion, and go further than asked.
        for (int step = 0; step < 200; ++step) {
            const std::optional<Found> from = pointerSpot();
            if (!from) {
                // Not over the window (or mutter took the pointer away from
                // it a moment): on down and right, a short step at a time.
                if (!mutter->movePointerBy(kShortStep, kShortStep)) return false;
                waitUntil([&] { return pointerSpot().has_value(); }, milliseconds(50));
                continue;
            }
            const int dx = x - from->x, dy = y - from->y;
            if (std::abs(dx) <= kNear && std::abs(dy) <= kNear) return true;
            if (!mutter->movePointerBy(std::clamp(dx, -kShortStep, kShortStep), std::clamp(dy, -kShortStep, kShortStep)))
                return false;
            waitUntil([&] {
                const std::optional<Found> now = pointerSpot();
                return !now || now->x != from->x || now->y != from->y;
            }, milliseconds(200));
        }
        return false;
    }

    // The program's requests to and events from its toplevels, for failure
    // messages.
    std::string toplevelTraffic() {
        std::istringstream lines(mutter->program().standardError());
        std::string kept;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("xdg_toplevel@") != std::string::npos || line.find("wl_pointer@") != std::string::npos ||
                line.find("set_position") != std::string::npos || line.find("get_subsurface") != std::string::npos)
                kept += line + "\n";
        }
        return kept;
    }

    // Whether the keyboard has entered a surface of the program's since its
    // newest toplevel was made. A key pressed before then reaches the new
    // window only as held in wl_keyboard.enter, which is no press.
    bool keyboardSinceNewestToplevel() {
        const std::string traffic = mutter->program().standardError();
        const auto made = traffic.rfind(".get_toplevel(");
        return made != std::string::npos &&
               std::regex_search(traffic.begin() + static_cast<std::ptrdiff_t>(made), traffic.end(),
                                 std::regex(R"(wl_keyboard@\d+\.enter\()"));
    }

    long toplevels() {
        const std::string requests = mutter->program().standardError();
        long count = 0;
        for (auto at = requests.find(".get_toplevel("); at != std::string::npos; at = requests.find(".get_toplevel(", at + 1))
            ++count;
        return count;
    }

    // A left click at (x, y) of the main surface.
    bool click(int x, int y) {
        if (!pointTo(x, y)) return false;
        std::this_thread::sleep_for(kPointerSeen);
        if (!mutter->pressButton(1)) return false;
        std::this_thread::sleep_for(kHold);
        return mutter->releaseButton(1);
    }

    void expectEscapeEndsWithZero() {
        ASSERT_TRUE(mutter->typeKey("Escape")) << "the remote desktop took no Escape";
        const std::optional<int> code = mutter->program().waitExit();
        ASSERT_TRUE(code) << "still running after Escape";
        EXPECT_EQ(*code, 0);
    }

    std::unique_ptr<MutterSession> mutter;
};

// libdecor's cairo frame: a title bar of kTitleHeight lines right above the
// client area, its buttons kButtonWidth wide from the right: close, then
// maximise.
constexpr int kTitleHeight = 24;
constexpr int kButtonWidth = 32;

TEST_F(MutterTest, TheScreenSaverIsInhibitedWhileTheWindowExistsAndEscapeEndsWithZero) {
    ASSERT_TRUE(mutter->startScreenSaver()) << "the stand-in screen saver did not take its name";
    ASSERT_TRUE(startShown());
    std::smatch match;
    const std::regex inhibit(R"(inhibit (\d+) pizzadrop \| )");
    std::string calls;
    EXPECT_TRUE(waitUntil([&] {
        calls = mutter->screenSaverCalls();
        return std::regex_search(calls, match, inhibit);
    })) << "no Inhibit from pizzadrop; the screen saver saw: " << calls;
    const std::string cookie = match.empty() ? "" : match[1].str();
    EXPECT_EQ(calls.find("uninhibit"), std::string::npos) << "released while the window is there: " << calls;
    // mutter gives a new window no keyboard focus of its own here: a click
    // into it does (and drops a pizza).
    ASSERT_TRUE(click(kDropX, kDropY)) << "the pointer never came over the window:\n" << toplevelTraffic();
    expectEscapeEndsWithZero();
    if (!cookie.empty()) {
        EXPECT_TRUE(waitUntil([&] { return mutter->screenSaverCalls().find("uninhibit " + cookie + "\n") != std::string::npos; },
                              milliseconds(3000)))
            << "the inhibition was not released with the window: " << mutter->screenSaverCalls();
    }
}

TEST_F(MutterTest, TheCloseBoxIsIgnored) {
    ASSERT_TRUE(startShown());
    const long before = toplevels();
    ASSERT_TRUE(click(kClientWidth - kButtonWidth / 2, -kTitleHeight / 2))
        << "the pointer never came over the close box:\n" << toplevelTraffic();
    EXPECT_TRUE(holdsFor([&] { return mutter->program().running(); }, kQuietSpell))
        << "the program " << mutter->program().state();
    EXPECT_EQ(toplevels(), before) << "the window was rebuilt";
    expectEscapeEndsWithZero();
}

TEST_F(MutterTest, TheMaximiseBoxIsAFullScreenRequestAndTheWindowComesBack) {
    ASSERT_TRUE(startShown());
    const long before = toplevels();
    ASSERT_TRUE(click(kClientWidth - kButtonWidth - kButtonWidth / 2, -kTitleHeight / 2))
        << "the pointer never came over the maximise box:\n" << toplevelTraffic();
    EXPECT_TRUE(waitUntil([&] { return toplevels() > before || !mutter->program().running(); }))
        << "the window was not rebuilt; what passed between it and mutter:\n" << toplevelTraffic();
    EXPECT_TRUE(mutter->program().running()) << "the program " << mutter->program().state();
    // mutter gives the rebuilt window the keyboard a moment after it maps.
    waitUntil([&] { return keyboardSinceNewestToplevel() || !mutter->program().running(); });
    expectEscapeEndsWithZero();
}

}  // namespace
}  // namespace pizzadrop::e2e
