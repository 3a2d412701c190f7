// The window as a user meets it: where it appears, what it shows, and how it
// answers the close box, Alt+Enter and Escape. Each test has its own Xvfb,
// with no window manager for the X program, so the client area's corner is
// the window's corner; for a program whose frame lies around its client area
// (a Windows program under Wine) frameOffset() says how far. The working
// directory is empty: with no pictures to load the window stays black.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "xsession.h"

namespace pizzadrop::e2e {
namespace {

constexpr const char* kCaption = "pizzadrop";
constexpr int kWidth = 415;
constexpr int kHeight = 600;
// Long enough for dozens of the program's polls and presentation passes.
constexpr std::chrono::milliseconds kQuietSpell{1000};

// Empty when every pixel of the client area is black, else what is wrong.
std::string blackness(XSession& session, WindowId window) {
    const std::optional<Rect> area = session.clientRect(window);
    if (!area) return "window gone";
    const std::vector<std::uint32_t> pixels = session.readPixels(*area);
    std::ostringstream text;
    if (pixels.empty()) return (text << "client area " << *area << " not readable", text.str());
    const auto lit = std::find_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p != 0; });
    if (lit == pixels.end()) return "";
    const auto at = lit - pixels.begin();
    text << std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p != 0; })
         << " pixels not black, the first at (" << at % area->width << ", " << at / area->width << "): 0x"
         << std::hex << *lit;
    return text.str();
}

// Waits for the client area to show black, returning the last complaint.
std::string awaitBlack(XSession& session, WindowId window) {
    std::string complaint;
    waitUntil([&] { return (complaint = blackness(session, window)).empty(); });
    return complaint;
}

// Waits for the client area to settle at the expected place, returning the
// last one seen: a client may map its window first and move it after.
std::optional<Rect> awaitRect(XSession& session, WindowId window, const Rect& expected) {
    std::optional<Rect> seen;
    waitUntil([&] { return (seen = session.clientRect(window)) == expected; });
    return seen;
}

testing::AssertionResult launchAndFind(XSession& session, const TempDir& workDir, WindowId& window,
                                       const std::string& program = programUnderTest(), const std::string& caption = kCaption) {
    if (!session.ready()) return testing::AssertionFailure() << session.why();
    if (workDir.path().empty()) return testing::AssertionFailure() << "no working directory";
    session.launch(program, workDir.path());
    window = session.findWindow(caption, kPatience + launchAllowance());
    if (window != 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no window named " << caption << " appeared; the program "
                                       << session.program().state()
                                       << ", standard error: " << session.program().standardError();
}

void pressEscapeAndExpectExit(XSession& session, WindowId window) {
    session.focus(window);
    ASSERT_TRUE(session.tapKey("Escape"));
    const std::optional<int> code = session.program().waitExit();
    ASSERT_TRUE(code) << "still running after Escape";
    EXPECT_EQ(*code, 0) << "standard error: " << session.program().standardError();
}

// The client area of a window whose frame's corner is at (x, y).
Rect clientAreaOfFrameAt(int x, int y) { return {x + frameOffset().x, y + frameOffset().y, kWidth, kHeight}; }

// The program running on a 1920 × 1080 screen, its window on show.
class WindowTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(launchAndFind(session, workDir, window)); }

    TempDir workDir;  // outlives the session, which ends the program
    XSession session;
    WindowId window = 0;
    const Rect centred = clientAreaOfFrameAt(752, 240);
};

TEST_F(WindowTest, ShowsABlackClientAreaCentredAndCaptionedWithTheProgramName) {
    EXPECT_EQ(session.wmName(window), kCaption);
    EXPECT_EQ(session.netWmName(window), kCaption);
    EXPECT_EQ(awaitRect(session, window, centred), centred);
    EXPECT_EQ(awaitBlack(session, window), "");
}

TEST_F(WindowTest, CloseRequestLeavesTheProgramRunningAndTheWindowOpen) {
    // A window manager kills a client whose window does not take WM_DELETE_WINDOW.
    EXPECT_TRUE(session.hasProtocol(window, "WM_DELETE_WINDOW"));
    for (int request = 0; request < 3; ++request) session.sendCloseRequest(window);

    ASSERT_TRUE(holdsFor([&] { return session.program().running() && session.viewable(window); }, kQuietSpell))
        << "the program " << session.program().state();
    EXPECT_EQ(awaitRect(session, window, centred), centred);
    EXPECT_EQ(awaitBlack(session, window), "");
    pressEscapeAndExpectExit(session, window);
}

TEST_F(WindowTest, EscapeEndsWithCodeZeroTakingTheWindowAlongAndPrintingNothing) {
    pressEscapeAndExpectExit(session, window);
    // The server may not have finished with the client's last requests yet.
    EXPECT_TRUE(waitUntil([&] { return session.windowsNamed(kCaption, false).empty(); }));
    EXPECT_EQ(session.program().standardOutput(), "");
    EXPECT_EQ(session.program().standardError(), "");
}

// The display going away must not leave the program spinning on a dead
// connection: it says so in one line and ends at once with code 1.
TEST_F(WindowTest, EndsWithOneLineWhenTheDisplayGoesAway) {
    session.killServer();
    const std::optional<int> code = session.program().waitExit();
    ASSERT_TRUE(code) << "still running after its X server died";
    EXPECT_EQ(*code, 1);
    const std::string error = session.program().standardError();
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_EQ(session.program().standardOutput(), "");
}

// Xvfb has no 415-pixel-wide mode, so each request tears the window down and
// builds it again where it was; the second round shows the first left no
// half-switched state behind.
TEST_F(WindowTest, AltEnterWithoutAFittingModeRebuildsTheWindowInPlace) {
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("Alt+Enter number " + std::to_string(round));
        session.focus(window);
        ASSERT_TRUE(session.tapKey("Return", {"Alt_L"}));

        WindowId rebuilt = 0;
        ASSERT_TRUE(waitUntil([&] {
            const std::vector<WindowId> named = session.windowsNamed(kCaption, false);
            rebuilt = named.size() == 1 && named.front() != window ? named.front() : 0;
            return rebuilt != 0 && session.viewable(rebuilt);
        })) << "the window was not replaced; windows named " << kCaption << ": "
            << session.windowsNamed(kCaption, false).size();
        window = rebuilt;

        EXPECT_TRUE(session.program().running());
        EXPECT_EQ(awaitRect(session, window, centred), centred);
        EXPECT_EQ(awaitBlack(session, window), "");
    }
    pressEscapeAndExpectExit(session, window);
}

struct Placement {
    int screenWidth;
    int screenHeight;
    int x;
    int y;
};

void PrintTo(const Placement& p, std::ostream* out) {
    *out << p.screenWidth << "x" << p.screenHeight << " screen, corner (" << p.x << ", " << p.y << ")";
}

class PlacementTest : public testing::TestWithParam<Placement> {};

// The corner is ((screen − window) / 2) on each axis, rounded toward minus
// infinity, which matters on odd differences and on a screen smaller than
// the window. WindowTest covers the even 1920 × 1080 screen.
TEST_P(PlacementTest, ClientAreaCornerIsCentredRoundingDown) {
    const Placement& p = GetParam();
    TempDir workDir;
    XSession session(p.screenWidth, p.screenHeight);
    WindowId window = 0;
    ASSERT_TRUE(launchAndFind(session, workDir, window));
    const Rect expected = clientAreaOfFrameAt(p.x, p.y);
    EXPECT_EQ(awaitRect(session, window, expected), expected);
}

INSTANTIATE_TEST_SUITE_P(Screens, PlacementTest,
                         testing::Values(Placement{1279, 1023, 432, 211}, Placement{400, 501, -8, -50}),
                         [](const testing::TestParamInfo<Placement>& info) {
                             return std::to_string(info.param.screenWidth) + "x" +
                                    std::to_string(info.param.screenHeight);
                         });

TEST(CaptionTest, IsTheProgramFileNameCutAtItsLastDot) {
    TempDir workDir;
    ASSERT_FALSE(workDir.path().empty());
    const std::filesystem::path copy = std::filesystem::path(workDir.path()) / "my.game.bin";
    ASSERT_TRUE(std::filesystem::copy_file(programUnderTest(), copy));
    XSession session;
    WindowId window = 0;
    ASSERT_TRUE(launchAndFind(session, workDir, window, copy.string(), "my.game"));
    EXPECT_EQ(session.wmName(window), "my.game");
    EXPECT_EQ(session.netWmName(window), "my.game");
}

struct Unreachable {
    const char* name;
    std::optional<std::string> display;
};

void PrintTo(const Unreachable& u, std::ostream* out) { *out << u.name; }

class NoServerTest : public testing::TestWithParam<Unreachable> {};

// With no X server to open a window on, the frame loop would run unseen with
// no way to press Escape, so the program gives up at once.
TEST_P(NoServerTest, ExitsWithCodeOneAndOneLineOnStandardError) {
    TempDir workDir;
    Process program;
    ASSERT_TRUE(program.start(programCommand(programUnderTest()), workDir.path(), GetParam().display));
    const std::optional<int> code = program.waitExit();
    ASSERT_TRUE(code) << "still running";
    EXPECT_EQ(*code, 1);
    const std::string error = program.standardError();
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_TRUE(error.size() > 1 && error.back() == '\n') << error;
    EXPECT_EQ(program.standardOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Displays, NoServerTest,
    // Xvfb -displayfd hands out the lowest free numbers, never one this high.
    testing::Values(Unreachable{"NoDisplay", std::nullopt}, Unreachable{"NobodyServes", "unix:31999"}),
    [](const testing::TestParamInfo<Unreachable>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pizzadrop::e2e
