// The desktop's display thread in front of a fake window: a back-end that
// records what the thread asks of it, in order, and whose events are
// whatever a test hands it. So the thread's own rules are seen without a
// window system: the start handshake, what a pass does and in what order,
// the activation rule, the full-screen modes and the way back.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/display.h"
#include "display/display_thread.h"
#include "display/platform_window.h"
#include "display/program_path.h"
#include "input/input_events.h"

namespace pizzadrop::display {
namespace {

// What the fake window does when asked, set by a test before openScreen.
struct FakeSettings {
    bool startFails = false;
    bool windowedOpens = true;
    bool fullScreenOpens = true;
    std::string openError;
    bool presentTakesLines = true;
    Area desktop{0, 0, 1920, 1080};
    Point frame{100, 200};
    std::vector<DisplayMode> modes;
    double startScale = 1.0;  // the desktop's scale, as desktopScale reports it
    Size workArea;            // and its work area and the frame's borders
    Size frameBorders;
    bool rescalesInPlace = false;  // the back-end has a rescaleWindowed
    bool rescaleFails = false;     // which says it could not
    int failsAtScale = 0;  // a windowed window at this factor does not open
    // A back-end listed before the fake, whose window system is never there;
    // the thread must try it and go on to the fake.
    bool refusingBackendFirst = false;
    // One listed before the fake that starts, but whose window never opens.
    bool notOpeningBackendFirst = false;
};

// The fake's state: touched by the display thread and by the test, always
// under its own mutex (the thread's calls also hold the Screen lock).
struct Fake {
    std::mutex mutex;
    std::condition_variable handled;
    FakeSettings settings;
    std::vector<std::string> calls;
    std::vector<std::function<void()>> events;  // handed to the next handleMessages
    std::vector<int> presentedMarks;            // marked lines at each presentLines
    Screen* screen = nullptr;
    bool screenSaver = true;
    int passes = 0;  // handleMessages calls
};
Fake fake;

void record(std::string call) {
    const std::lock_guard hold(fake.mutex);
    fake.calls.push_back(std::move(call));
}

std::string text(Point p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

}  // namespace

namespace platform {

bool start(Screen& screen, const std::string& title, std::string& error) {
    record("start " + title);
    const std::lock_guard hold(fake.mutex);
    if (fake.settings.startFails) {
        error = "no display here";
        return false;
    }
    fake.screen = &screen;
    return true;
}

void finish() { record("finish"); }

bool screenSaverEnabled() {
    const std::lock_guard hold(fake.mutex);
    return fake.screenSaver;
}

void setScreenSaverEnabled(bool enabled) {
    record(enabled ? "screen saver on" : "screen saver off");
    const std::lock_guard hold(fake.mutex);
    fake.screenSaver = enabled;
}

Area desktopArea() {
    const std::lock_guard hold(fake.mutex);
    return fake.settings.desktop;
}

DesktopScale desktopScale() {
    const std::lock_guard hold(fake.mutex);
    return {fake.settings.startScale, fake.settings.workArea, fake.settings.frameBorders};
}

void beginInput() { record("begin input"); }

void endInput() { record("end input"); }

void releaseMouseButtons() { record("release buttons"); }

std::vector<DisplayMode> displayModes() {
    const std::lock_guard hold(fake.mutex);
    return fake.settings.modes;
}

bool openWindowed(Point frameCorner) {
    const int scale = windowScale();
    record("open windowed at " + text(frameCorner) + (scale != 1 ? " x" + std::to_string(scale) : ""));
    const std::lock_guard hold(fake.mutex);
    return fake.settings.windowedOpens && scale != fake.settings.failsAtScale;
}

bool openFullScreen(const DisplayMode& mode, bool withRefreshRate) {
    record("open full screen in mode " + std::to_string(mode.index) + (withRefreshRate ? " at its rate" : ""));
    const std::lock_guard hold(fake.mutex);
    return fake.settings.fullScreenOpens;
}

bool rescaleWindowed(Point frameCorner) {
    const int scale = windowScale();
    record("rescale at " + text(frameCorner) + (scale != 1 ? " x" + std::to_string(scale) : ""));
    const std::lock_guard hold(fake.mutex);
    return !fake.settings.rescaleFails;
}

std::string openError() {
    const std::lock_guard hold(fake.mutex);
    return fake.settings.openError;
}

Point framePosition() {
    const std::lock_guard hold(fake.mutex);
    return fake.settings.frame;
}

void destroyWindow() { record("destroy"); }

bool presentLines() {
    record("present");
    const std::lock_guard hold(fake.mutex);
    auto& marks = fake.screen->changedLines;
    fake.presentedMarks.push_back(static_cast<int>(std::count(marks.begin(), marks.end(), std::uint8_t{1})));
    std::fill(marks.begin(), marks.end(), std::uint8_t{0});
    return fake.settings.presentTakesLines;
}

void handleMessages() {
    std::vector<std::function<void()>> now;
    {
        const std::lock_guard hold(fake.mutex);
        now.swap(fake.events);
    }
    for (const auto& event : now) event();
    record("messages");
    const std::lock_guard hold(fake.mutex);
    ++fake.passes;
    fake.handled.notify_all();
}

}  // namespace platform

// The fake is the platform's one back-end.
const WindowBackend fakeBackend{
    .name = "fake",
    .start = platform::start,
    .finish = platform::finish,
    .screenSaverEnabled = platform::screenSaverEnabled,
    .setScreenSaverEnabled = platform::setScreenSaverEnabled,
    .desktopArea = platform::desktopArea,
    .desktopScale = platform::desktopScale,
    .beginInput = platform::beginInput,
    .endInput = platform::endInput,
    .releaseMouseButtons = platform::releaseMouseButtons,
    .displayModes = platform::displayModes,
    .openWindowed = platform::openWindowed,
    .rescaleWindowed = nullptr,
    .openFullScreen = platform::openFullScreen,
    .openError = platform::openError,
    .framePosition = platform::framePosition,
    .destroyWindow = platform::destroyWindow,
    .presentLines = platform::presentLines,
    .handleMessages = platform::handleMessages,
};

bool refuseToStart(Screen&, const std::string& title, std::string& error) {
    record("refuse " + title);
    error = "not here either";
    return false;
}

// The fake's table but for its start: only start is ever called on a
// back-end that did not start.
const WindowBackend refusingBackend = [] {
    WindowBackend backend = fakeBackend;
    backend.name = "refusing";
    backend.start = refuseToStart;
    return backend;
}();

bool startWithoutWindows(Screen&, const std::string&, std::string&) {
    record("start not opening");
    return true;
}

bool openNoWindow(Point frameCorner) {
    record("not opening: open windowed at " + text(frameCorner));
    return false;
}

bool openNoFullScreen(const DisplayMode&, bool) {
    record("not opening: open full screen");
    return false;
}

std::string noWindowError() { return "the window did not show"; }

// The fake's table with a rescaleWindowed, as the back-ends that resize
// their window in place have.
const WindowBackend rescalingBackend = [] {
    WindowBackend backend = fakeBackend;
    backend.rescaleWindowed = platform::rescaleWindowed;
    return backend;
}();

// The fake's table but for its start and its windows, which never open.
const WindowBackend notOpeningBackend = [] {
    WindowBackend backend = fakeBackend;
    backend.name = "not opening";
    backend.start = startWithoutWindows;
    backend.openWindowed = openNoWindow;
    backend.openFullScreen = openNoFullScreen;
    backend.openError = noWindowError;
    return backend;
}();

std::span<const WindowBackend* const> windowBackends() {
    static const WindowBackend* const one[] = {&fakeBackend};
    static const WindowBackend* const rescaling[] = {&rescalingBackend};
    static const WindowBackend* const refusingFirst[] = {&refusingBackend, &fakeBackend};
    static const WindowBackend* const notOpeningFirst[] = {&notOpeningBackend, &fakeBackend};
    const std::lock_guard hold(fake.mutex);
    if (fake.settings.refusingBackendFirst) return refusingFirst;
    if (fake.settings.notOpeningBackendFirst) return notOpeningFirst;
    if (fake.settings.rescalesInPlace) return rescaling;
    return one;
}

namespace {

// Runs the event inside a pass, as the window's events run, and waits until
// that pass has handled it. Its calls follow an "event" in the record.
void duringAPass(std::function<void()> event) {
    std::unique_lock hold(fake.mutex);
    fake.events.push_back([event = std::move(event)] {
        record("event");
        event();
    });
    const int after = fake.passes;
    fake.handled.wait(hold, [after] { return fake.passes > after && fake.events.empty(); });
}

// Waits for one whole pass that starts after now.
void aWholePass() {
    std::unique_lock hold(fake.mutex);
    const int after = fake.passes;
    fake.handled.wait(hold, [after] { return fake.passes >= after + 2; });
}

std::vector<std::string> takeCalls() {
    const std::lock_guard hold(fake.mutex);
    return std::exchange(fake.calls, {});
}

// What the window was asked during the last event, up to the end of its pass.
std::vector<std::string> takeEventCalls() {
    std::vector<std::string> calls = takeCalls();
    const auto event = std::find(calls.rbegin(), calls.rend(), "event").base();
    return {event, std::find(event, calls.end(), "messages")};
}

std::vector<int> takePresentedMarks() {
    const std::lock_guard hold(fake.mutex);
    return std::exchange(fake.presentedMarks, {});
}

class DisplayThreadTest : public ::testing::Test {
protected:
    void TearDown() override {
        closeScreen();
        const std::lock_guard hold(fake.mutex);
        fake.settings = {};
        fake.calls.clear();
        fake.events.clear();
        fake.presentedMarks.clear();
        fake.screenSaver = true;
    }

    static void set(const std::function<void(FakeSettings&)>& change) {
        const std::lock_guard hold(fake.mutex);
        change(fake.settings);
    }

    // Opens the Screen and lets the first passes go, so that only what a
    // test does next is recorded.
    static void openSettled() {
        ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0) << screenError();
        aWholePass();
        takeCalls();
        takePresentedMarks();
    }

    static bool active() {
        lockScreen();
        const bool on = screenWindowActive();
        unlockScreen(1, 0);
        return on;
    }
};

TEST_F(DisplayThreadTest, StartsInOrderAndStopsInReverse) {
    const std::string title = windowTitleFromPath(programPath().c_str(), programPathSeparator());
    ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0) << screenError();
    EXPECT_TRUE(active());
    aWholePass();
    closeScreen();
    const std::vector<std::string> calls = takeCalls();
    const std::vector<std::string> first(calls.begin(), calls.begin() + 5);
    EXPECT_EQ(first, (std::vector<std::string>{"start " + title, "screen saver off", "begin input",
                                                "open windowed at (752, 240)", "present"}));
    const std::vector<std::string> last(calls.end() - 4, calls.end());
    EXPECT_EQ(last, (std::vector<std::string>{"end input", "destroy", "screen saver on", "finish"}));
}

TEST_F(DisplayThreadTest, TheFrameCornerLandsWhereTheScreenWouldBeCentred) {
    // The halves round toward minus infinity on a desktop smaller than the Screen.
    const struct {
        Area desktop;
        std::string opened;
    } cases[] = {
        {{0, 0, 1920, 1080}, "open windowed at (752, 240)"},
        {{0, 0, 1921, 1081}, "open windowed at (753, 240)"},
        {{0, 0, 400, 500}, "open windowed at (-8, -50)"},
        {{100, 50, 1000, 800}, "open windowed at (392, 150)"},
        {{-1280, 0, 1280, 1024}, "open windowed at (-848, 212)"},
    };
    for (const auto& c : cases) {
        set([&](FakeSettings& s) { s.desktop = c.desktop; });
        ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0) << screenError();
        closeScreen();
        const std::vector<std::string> calls = takeCalls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), c.opened), calls.end()) << c.opened;
    }
}

TEST_F(DisplayThreadTest, AStartThatFailsReportsWhyAndLeavesNoScreen) {
    set([](FakeSettings& s) { s.startFails = true; });
    EXPECT_EQ(openScreen(415, 600, 32, 0, 0, 0), 1);
    EXPECT_EQ(openedScreen(), nullptr);
    EXPECT_EQ(screenError(), "fake: no display here");
    // Windowed, then full screen; nothing else was asked of the platform.
    const std::vector<std::string> calls = takeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].rfind("start ", 0), 0u);
    EXPECT_EQ(calls[1].rfind("start ", 0), 0u);
}

TEST_F(DisplayThreadTest, TheFirstBackEndThatStartsHasTheWindowAndNoneGivesEachOnesReason) {
    set([](FakeSettings& s) { s.refusingBackendFirst = true; });
    ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0);
    std::vector<std::string> calls = takeCalls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].rfind("refuse ", 0), 0u);
    EXPECT_EQ(calls[1].rfind("start ", 0), 0u);
    EXPECT_EQ(calls[2], "screen saver off");
    closeScreen();
    takeCalls();

    // Neither starts: the one line names each back-end, with its reason.
    set([](FakeSettings& s) {
        s.refusingBackendFirst = true;
        s.startFails = true;
    });
    EXPECT_EQ(openScreen(415, 600, 32, 0, 0, 0), 1);
    EXPECT_EQ(screenError(), "refusing: not here either; fake: no display here");
    calls = takeCalls();
    ASSERT_EQ(calls.size(), 4u);  // windowed, then full screen: each tries both
    EXPECT_EQ(calls[0].rfind("refuse ", 0), 0u);
    EXPECT_EQ(calls[1].rfind("start ", 0), 0u);
}

TEST_F(DisplayThreadTest, AWindowThatCannotOpenIsTornDownAndEverythingPutBack) {
    set([](FakeSettings& s) {
        s.windowedOpens = false;
        s.fullScreenOpens = false;
        s.modes = {{7, 415, 600, 32, 60}};
    });
    EXPECT_EQ(openScreen(415, 600, 32, 0, 0, 0), 1);
    EXPECT_EQ(openedScreen(), nullptr);
    EXPECT_EQ(screenError(), "fake: no usable window");
    std::vector<std::string> calls = takeCalls();
    for (std::string& call : calls)
        if (call.rfind("start ", 0) == 0) call = "start";
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "start", "screen saver off", "begin input", "open windowed at (752, 240)", "destroy",
                         "end input", "screen saver on", "finish",  // then full screen
                         "start", "screen saver off", "begin input", "open full screen in mode 7", "destroy",
                         "end input", "screen saver on", "finish"}));

    // The platform's own reason, when it gives one.
    set([](FakeSettings& s) { s.openError = "the display refused"; });
    EXPECT_EQ(openScreen(415, 600, 32, 0, 0, 0), 1);
    EXPECT_EQ(screenError(), "fake: the display refused");
}

// A back-end that starts but cannot open its window is put back as one
// that opened and closed, and the next one has the window; when none opens,
// the one line names each with its reason, whether it failed to start or
// to open.
TEST_F(DisplayThreadTest, ABackEndWhoseWindowCannotOpenGivesWayToTheNext) {
    set([](FakeSettings& s) { s.notOpeningBackendFirst = true; });
    ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0) << screenError();
    EXPECT_TRUE(active());
    std::vector<std::string> calls = takeCalls();
    ASSERT_GE(calls.size(), 12u);
    calls.resize(12);
    calls[8] = calls[8].rfind("start ", 0) == 0 ? "start" : calls[8];
    EXPECT_EQ(calls, (std::vector<std::string>{"start not opening", "screen saver off", "begin input",
                                                "not opening: open windowed at (752, 240)", "destroy", "end input",
                                                "screen saver on", "finish", "start", "screen saver off",
                                                "begin input", "open windowed at (752, 240)"}));
    closeScreen();

    const struct {
        const char* name;
        std::function<void(FakeSettings&)> settings;
        std::string line;
    } cases[] = {
        {"the next cannot start",
         [](FakeSettings& s) {
             s.notOpeningBackendFirst = true;
             s.startFails = true;
         },
         "not opening: the window did not show; fake: no display here"},
        {"the next cannot open either",
         [](FakeSettings& s) {
             s.notOpeningBackendFirst = true;
             s.windowedOpens = false;
             s.fullScreenOpens = false;
             s.openError = "the display refused";
         },
         "not opening: the window did not show; fake: the display refused"},
    };
    for (const auto& c : cases) {
        set([&](FakeSettings& s) {
            s = {};
            c.settings(s);
        });
        EXPECT_EQ(openScreen(415, 600, 32, 0, 0, 0), 1) << c.name;
        EXPECT_EQ(openedScreen(), nullptr) << c.name;
        EXPECT_EQ(screenError(), c.line) << c.name;
    }
}

TEST_F(DisplayThreadTest, APassPresentsTheMarkedLinesThenHandlesMessages) {
    openSettled();
    lockScreen();
    unlockScreen(-1, -1);
    aWholePass();
    EXPECT_EQ(takePresentedMarks(), std::vector<int>{600});
    // The window now shows the whole Screen: passes with nothing new skip presenting.
    takeCalls();
    aWholePass();
    std::vector<std::string> calls = takeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "present"), 0);
    EXPECT_GE(std::count(calls.begin(), calls.end(), "messages"), 2);
    // The next pass presents a change, before its messages.
    lockScreen();
    markScreenLines(10, 10);
    unlockScreen(1, 0);
    aWholePass();
    calls = takeCalls();
    const auto present = std::find(calls.begin(), calls.end(), "present");
    ASSERT_NE(present, calls.end());
    ASSERT_NE(present + 1, calls.end());
    EXPECT_EQ(*(present + 1), "messages");
    const std::vector<int> marks = takePresentedMarks();
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.front(), 10);
}

TEST_F(DisplayThreadTest, APassThatTheWindowDidNotTakeIsNotCountedAsPresented) {
    openSettled();
    set([](FakeSettings& s) { s.presentTakesLines = false; });
    lockScreen();
    const PassCounts before = passCounts();
    unlockScreen(-1, -1);
    aWholePass();
    lockScreen();
    EXPECT_EQ(passCounts().presented, before.presented);
    unlockScreen(1, 0);
    // So the next pass does not skip: it presents again, though nothing changed.
    takePresentedMarks();
    aWholePass();
    EXPECT_FALSE(takePresentedMarks().empty());
}

// A window that must see every frame: each frame the scene draws (an unlock
// that marks lines) holds the scene's next lock until a pass has ended, so
// the window counts every one; without it the scene draws on at once. A
// pass's frame count is the frames drawn when it ran.
TEST_F(DisplayThreadTest, AWindowThatMustSeeEveryFrameHoldsTheNextFrameUntilAPassHasSeenIt) {
    openSettled();
    const auto passes = [] {
        const std::lock_guard hold(fake.mutex);
        return fake.passes;
    };
    for (const bool everyFrame : {true, false}) {
        SCOPED_TRACE(everyFrame ? "every frame seen" : "the desktop's rhythm");
        lockScreen();
        setEveryFrameSeen(everyFrame);
        const std::uint64_t drawnBefore = framesDrawn();
        unlockScreen(1, 0);  // marks nothing: no frame
        constexpr int kFrames = 20;
        int heldBack = 0;
        for (int i = 0; i < kFrames; ++i) {
            lockScreen();
            const int before = passes();  // no pass runs while the lock is held
            unlockScreen(-1, -1);
            lockScreen();  // the next frame's first lock
            if (passes() > before) ++heldBack;
            unlockScreen(1, 0);
        }
        lockScreen();
        EXPECT_EQ(framesDrawn(), drawnBefore + kFrames);
        setEveryFrameSeen(false);
        unlockScreen(1, 0);
        if (everyFrame) {
            EXPECT_EQ(heldBack, kFrames);
        } else {
            // A pass comes every 10 ms; twenty locks right after their
            // unlocks do not all meet one.
            EXPECT_LT(heldBack, kFrames);
        }
    }
}

// Each row: what the window reports, and whether it is then active.
TEST_F(DisplayThreadTest, ActivationFollowsFocusAndMinimisingAndRedrawsEverything) {
    const struct {
        const char* name;
        std::function<void()> report;
        bool active;
    } cases[] = {
        {"focus lost", [] { windowFocusChanged(false); }, false},
        {"focus back", [] { windowFocusChanged(true); }, true},
        {"minimised", [] { windowMinimisedChanged(true); }, false},
        {"focused while minimised", [] { windowFocusChanged(true); }, false},
        {"restored", [] { windowMinimisedChanged(false); }, true},
        {"both at once, focused and minimised", [] { windowActivationChanged(true, true); }, false},
        {"both at once, focused and restored", [] { windowActivationChanged(true, false); }, true},
        {"both at once, not focused", [] { windowActivationChanged(false, false); }, false},
    };
    openSettled();
    for (const auto& c : cases) {
        // The marks presented so far are taken in the event's own pass: on a
        // busy machine the pass after it may present before this thread wakes.
        duringAPass([&] {
            takePresentedMarks();
            c.report();
        });
        EXPECT_EQ(active(), c.active) << c.name;
        EXPECT_EQ(takeEventCalls(), std::vector<std::string>{"release buttons"}) << c.name;
        // The next pass presents every line, active or not, when windowed.
        aWholePass();
        const std::vector<int> marks = takePresentedMarks();
        ASSERT_FALSE(marks.empty()) << c.name;
        EXPECT_EQ(marks.front(), 600) << c.name;
    }
}

// Each row: the display's modes, the Screen's refresh rate, and the mode
// that full screen opens in (-1: none, the window comes back).
TEST_F(DisplayThreadTest, FullScreenTriesTheScreensHeightThenLargerOnes32BitsBefore24) {
    const struct {
        const char* name;
        std::vector<DisplayMode> modes;
        int chosen;
    } cases[] = {
        {"no 415-pixel-wide mode", {{0, 640, 480, 32, 60}, {1, 1920, 1080, 32, 60}}, -1},
        {"the Screen's own size", {{0, 415, 768, 32, 60}, {1, 415, 600, 32, 60}}, 1},
        {"32 bits before 24", {{0, 415, 600, 24, 60}, {1, 415, 600, 32, 60}}, 1},
        {"24 bits of the height before a larger height", {{0, 415, 768, 32, 60}, {1, 415, 600, 24, 60}}, 1},
        {"the next larger height", {{0, 415, 1024, 32, 60}, {1, 415, 768, 32, 60}}, 1},
        {"only listed heights", {{0, 415, 700, 32, 60}, {1, 415, 1024, 24, 60}}, 1},
        {"never a smaller one", {{0, 415, 480, 32, 60}, {1, 415, 240, 32, 60}}, -1},
        {"16 bits never", {{0, 415, 600, 16, 60}}, -1},
        {"the first listed of equals", {{4, 415, 600, 32, 75}, {5, 415, 600, 32, 60}}, 4},
    };
    for (const auto& c : cases) {
        set([&](FakeSettings& s) { s.modes = c.modes; });
        openSettled();
        duringAPass([] { EXPECT_TRUE(switchFullScreenIfActive()); });
        const std::vector<std::string> calls = takeEventCalls();
        const auto opened = std::find_if(calls.begin(), calls.end(),
                                         [](const std::string& call) { return call.rfind("open ", 0) == 0; });
        ASSERT_NE(opened, calls.end()) << c.name;
        EXPECT_EQ(*opened, c.chosen < 0 ? "open windowed at (100, 200)"
                                        : "open full screen in mode " + std::to_string(c.chosen))
            << c.name;
        closeScreen();
    }
}

TEST_F(DisplayThreadTest, FullScreenAsksTheScreensRefreshRateWhenItHasOne) {
    set([](FakeSettings& s) { s.modes = {{0, 415, 600, 32, 60}, {1, 415, 600, 32, 75}}; });
    ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 75), 0) << screenError();
    duringAPass([] { switchFullScreenIfActive(); });
    EXPECT_EQ(takeEventCalls(), (std::vector<std::string>{"destroy", "open full screen in mode 1 at its rate"}));
}

TEST_F(DisplayThreadTest, AFailedSwitchComesBackWhereTheFrameStoodAndRedrawsEverything) {
    set([](FakeSettings& s) {
        s.modes = {{3, 415, 600, 32, 60}};
        s.fullScreenOpens = false;
        s.frame = {-30, 17};
    });
    openSettled();
    duringAPass([] {
        takePresentedMarks();  // in the switch's own pass: the next may present before this thread wakes
        EXPECT_TRUE(switchFullScreenIfActive());
        EXPECT_FALSE(windowFullScreen());
    });
    EXPECT_EQ(takeEventCalls(), (std::vector<std::string>{"destroy", "open full screen in mode 3", "destroy",
                                                "open windowed at (-30, 17)"}));
    EXPECT_TRUE(active());
    aWholePass();
    const std::vector<int> marks = takePresentedMarks();
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.front(), 600);
}

TEST_F(DisplayThreadTest, FullScreenAndBackRemembersTheFrameAndPresentsOnlyWhileActive) {
    set([](FakeSettings& s) {
        s.modes = {{3, 415, 768, 32, 60}};
        s.frame = {40, 50};
    });
    openSettled();
    duringAPass([] {
        EXPECT_TRUE(switchFullScreenIfActive());
        EXPECT_TRUE(windowFullScreen());
    });
    // Full screen and inactive: passes handle messages but present nothing.
    duringAPass([] { windowFocusChanged(false); });
    EXPECT_FALSE(active());
    takePresentedMarks();
    takeCalls();
    aWholePass();
    EXPECT_TRUE(takePresentedMarks().empty());
    // An inactive window does not switch.
    duringAPass([] { EXPECT_FALSE(switchFullScreenIfActive()); });
    EXPECT_EQ(takeEventCalls(), std::vector<std::string>{});
    duringAPass([] { windowFocusChanged(true); });
    // Back to the window, at the frame's place before full screen.
    set([](FakeSettings& s) { s.frame = {999, 999}; });
    duringAPass([] { EXPECT_TRUE(switchFullScreenIfActive()); });
    EXPECT_EQ(takeEventCalls(), (std::vector<std::string>{"destroy", "open windowed at (40, 50)"}));
}

// The scale rule, once for each kind of back-end: one that rebuilds its
// window for a new factor (no rescaleWindowed: X11, headless) and one that
// resizes it in place (Win32, Wayland). Each row of a test holds for both.
struct BackEndKind {
    const char* name;
    bool rescalesInPlace;
};

void PrintTo(const BackEndKind& kind, std::ostream* out) { *out << kind.name; }

class DisplayThreadScaleTest : public DisplayThreadTest, public ::testing::WithParamInterface<BackEndKind> {
protected:
    void SetUp() override {
        set([](FakeSettings& s) { s.rescalesInPlace = GetParam().rescalesInPlace; });
    }

    static std::string opened(Point corner, int factor) {
        return "open windowed at " + text(corner) + (factor != 1 ? " x" + std::to_string(factor) : "");
    }

    // What the window is asked when it takes a new factor at that corner.
    static std::vector<std::string> changedTo(Point corner, int factor) {
        if (GetParam().rescalesInPlace)
            return {"rescale at " + text(corner) + (factor != 1 ? " x" + std::to_string(factor) : "")};
        return {"destroy", opened(corner, factor)};
    }

    // A change of the desktop reported in a pass: what the window was asked,
    // and whether the next pass redraws every line.
    static std::vector<std::string> reported(std::optional<Point> dictatedCorner = std::nullopt) {
        duringAPass([&] {
            takePresentedMarks();
            desktopScaleChanged(dictatedCorner);
        });
        return takeEventCalls();
    }

    static void expectEverythingRedrawn(const std::string& what) {
        EXPECT_TRUE(active()) << what;
        aWholePass();
        const std::vector<int> marks = takePresentedMarks();
        ASSERT_FALSE(marks.empty()) << what;
        EXPECT_EQ(marks.front(), 600) << what;
    }
};

INSTANTIATE_TEST_SUITE_P(EachKind, DisplayThreadScaleTest,
                         ::testing::Values(BackEndKind{"rebuilds", false}, BackEndKind{"rescalesInPlace", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The desktop as the back-end reports it after start sizes the first
// window, which is centred by its own size: the Screen f times over, f
// lowered where the framed window would not fit the work area.
TEST_P(DisplayThreadScaleTest, TheDesktopAtStartSizesAndCentresTheFirstWindow) {
    const struct {
        double scale;
        Area desktop;
        Size workArea;
        Size frameBorders;
        std::string opened;
    } cases[] = {
        {1, {0, 0, 3840, 2160}, {}, {}, "open windowed at (1712, 780)"},
        {2, {0, 0, 3840, 2160}, {}, {}, "open windowed at (1505, 480) x2"},
        {3, {0, 0, 3840, 2160}, {}, {}, "open windowed at (1297, 180) x3"},
        {2, {0, 0, 1920, 1080}, {}, {}, "open windowed at (545, -60) x2"},
        {0, {0, 0, 1920, 1080}, {}, {}, "open windowed at (752, 240)"},  // at least 1
        {1.5, {0, 0, 3840, 2160}, {}, {}, "open windowed at (1505, 480) x2"},  // a half rounds up
        {1.49, {0, 0, 3840, 2160}, {}, {}, "open windowed at (1712, 780)"},
        // The work area lowers f: 1200 lines and a caption do not fit 1080.
        {2, {0, 0, 1920, 1080}, {1920, 1080}, {0, 30}, "open windowed at (752, 240)"},
        {3, {0, 0, 3840, 2160}, {3840, 2160 - 48}, {16, 38}, "open windowed at (1297, 180) x3"},
        {3, {0, 0, 2560, 1440}, {2560, 1440}, {16, 38}, "open windowed at (865, 120) x2"},
    };
    for (const auto& c : cases) {
        set([&](FakeSettings& s) {
            s.startScale = c.scale;
            s.desktop = c.desktop;
            s.workArea = c.workArea;
            s.frameBorders = c.frameBorders;
        });
        ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0) << screenError();
        closeScreen();
        const std::vector<std::string> calls = takeCalls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), c.opened), calls.end()) << c.opened;
    }
}

// A new factor while the window is up: the window takes it, in place or
// rebuilt, its centre where it was (the frame's corner moves by half the
// change of size, rounding down), fully redrawn. The same factor again, or
// a scale that rounds to it, does nothing.
TEST_P(DisplayThreadScaleTest, ANewFactorTakesTheWindowThereCentredWhereItWasAndRedrawsEverything) {
    openSettled();
    const struct {
        double scale;
        std::vector<std::string> calls;
    } steps[] = {
        {2, changedTo({-108, -100}, 2)},  // (100, 200) less 207.5 and 300
        {2, {}},
        {3, changedTo({-108, -100}, 3)},  // the fake's frame stays at (100, 200)
        {1, changedTo({515, 800}, 1)},
        {0, {}},  // at least 1
        {1.4, {}},
        {2.5, changedTo({-315, -400}, 3)},  // a half rounds up
    };
    for (const auto& step : steps) {
        set([&](FakeSettings& s) { s.startScale = step.scale; });
        EXPECT_EQ(reported(), step.calls) << "scale " << step.scale;
        if (!step.calls.empty()) expectEverythingRedrawn("scale " + std::to_string(step.scale));
    }
}

// A back-end that cannot resize its window in place has it rebuilt.
TEST_F(DisplayThreadTest, ARescaleThatFailsRebuildsTheWindow) {
    set([](FakeSettings& s) {
        s.rescalesInPlace = true;
        s.rescaleFails = true;
    });
    openSettled();
    set([](FakeSettings& s) { s.startScale = 2; });
    duringAPass([] {
        desktopScaleChanged();
        EXPECT_EQ(windowScale(), 2);
    });
    EXPECT_EQ(takeEventCalls(), (std::vector<std::string>{"rescale at (-108, -100) x2", "destroy",
                                                           "open windowed at (-108, -100) x2"}));
    EXPECT_TRUE(active());
}

// When the new factor cannot be had, in place or rebuilt, the window comes
// back at the old one, where it stood.
TEST_P(DisplayThreadScaleTest, AWindowThatCannotTakeANewFactorComesBackAtTheOldOne) {
    set([](FakeSettings& s) {
        s.failsAtScale = 2;
        s.rescaleFails = true;
    });
    openSettled();
    set([](FakeSettings& s) { s.startScale = 2; });
    std::vector<std::string> expected;
    if (GetParam().rescalesInPlace) expected.push_back("rescale at (-108, -100) x2");
    for (const char* call : {"destroy", "open windowed at (-108, -100) x2", "destroy", "open windowed at (100, 200)"})
        expected.push_back(call);
    EXPECT_EQ(reported(), expected);
    lockScreen();
    EXPECT_EQ(windowScale(), 1);
    unlockScreen(1, 0);
    expectEverythingRedrawn("back at 1");
}

// Where the window system dictates the frame's corner, the window takes it,
// at a new factor or at the same one (its frame may have changed); when the
// new factor cannot be had, the window comes back where it stood.
TEST_P(DisplayThreadScaleTest, TheWindowTakesTheCornerThatTheWindowSystemDictates) {
    openSettled();
    set([](FakeSettings& s) { s.startScale = 2; });
    EXPECT_EQ(reported(Point{5, 6}), changedTo({5, 6}, 2));
    expectEverythingRedrawn("a new factor");
    EXPECT_EQ(reported(Point{-7, 8}), changedTo({-7, 8}, 2));
    expectEverythingRedrawn("the same factor");

    set([](FakeSettings& s) {
        s.startScale = 3;
        s.failsAtScale = 3;
        s.rescaleFails = true;
    });
    std::vector<std::string> expected;
    if (GetParam().rescalesInPlace) expected.push_back("rescale at (9, 10) x3");
    for (const char* call : {"destroy", "open windowed at (9, 10) x3", "destroy", "open windowed at (100, 200) x2"})
        expected.push_back(call);
    EXPECT_EQ(reported(Point{9, 10}), expected);
}

// In full screen a Screen pixel is one device pixel: a new factor changes
// nothing there, and the window comes back at it, centred where it was, or
// at the corner that the window system dictated meanwhile.
TEST_P(DisplayThreadScaleTest, ANewFactorInFullScreenWaitsForTheWayBack) {
    set([](FakeSettings& s) {
        s.modes = {{3, 415, 768, 32, 60}};
        s.frame = {40, 50};
    });
    openSettled();
    duringAPass([] { EXPECT_TRUE(switchFullScreenIfActive()); });
    set([](FakeSettings& s) { s.startScale = 2; });
    EXPECT_EQ(reported(), std::vector<std::string>{});
    duringAPass([] { EXPECT_TRUE(switchFullScreenIfActive()); });
    EXPECT_EQ(takeEventCalls(), (std::vector<std::string>{"destroy", opened({-168, -250}, 2)}));

    duringAPass([] { EXPECT_TRUE(switchFullScreenIfActive()); });
    set([](FakeSettings& s) { s.startScale = 1; });
    EXPECT_EQ(reported(Point{11, 12}), std::vector<std::string>{});
    duringAPass([] { EXPECT_TRUE(switchFullScreenIfActive()); });
    EXPECT_EQ(takeEventCalls(), (std::vector<std::string>{"destroy", opened({11, 12}, 1)}));
}

// The work area lowers f while the framed window would not fit it, and a
// change of the work area alone is a change of the desktop too.
TEST_P(DisplayThreadScaleTest, TheWorkAreaLowersTheFactor) {
    openSettled();
    const struct {
        const char* what;
        Size workArea;
        std::vector<std::string> calls;
    } steps[] = {
        {"200 % does not fit 1080 lines", {1920, 1080}, {}},
        {"it fits 2160", {3840, 2160}, changedTo({-108, -100}, 2)},
        {"nor 768", {1366, 768}, changedTo({307, 500}, 1)},
        {"unknown lowers nothing", {}, changedTo({-108, -100}, 2)},
    };
    for (const auto& step : steps) {
        set([&](FakeSettings& s) {
            s.startScale = 2;
            s.workArea = step.workArea;
            s.frameBorders = {0, 30};
        });
        EXPECT_EQ(reported(), step.calls) << step.what;
    }
}

// The same opaque colours whatever the Screen's depth; 32-bit words as they are.
TEST(ScreenLineToPixels, ConvertsEachDepthToOpaque32BitPixels) {
    const struct {
        int depth;
        std::vector<std::uint8_t> line;
        std::vector<std::uint32_t> pixels;
    } cases[] = {
        {32, {0x11, 0x22, 0x33, 0x44, 0xFF, 0xFF, 0xFF, 0x00}, {0x44332211u, 0x00FFFFFFu}},
        {16, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}},
        {16, {0x10, 0x84}, {0xFF838183u}},
        {15, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F}, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}},
        {8, {0, 1, 2, 3}, {0xFF000000u, 0xFF332211u, 0xFFFFFFFFu, 0xFF332211u}},
        {4, {1, 0x11}, {0xFF332211u, 0xFF332211u}},  // the colour mask keeps the low bits
    };
    for (const auto& c : cases) {
        Screen screen;
        screen.depth = c.depth;
        screen.bytesPerPixel = (c.depth + 7) / 8;
        screen.colourMask = c.depth >= 32 ? 0xFFFFFFFFu : (1u << c.depth) - 1;
        const int columns = static_cast<int>(c.pixels.size());
        screen.width = columns;
        screen.height = 2;
        screen.pitch = screen.bytesPerPixel * columns;
        screen.palette[1] = 0x00112233u;  // 0x00BBGGRR
        screen.palette[2] = 0x00FFFFFFu;
        screen.palette[3] = 0xAA112233u;  // the top byte is no colour
        screen.pixels.assign(static_cast<std::size_t>(screen.pitch), 0xEE);  // line 0: not the one asked
        screen.pixels.insert(screen.pixels.end(), c.line.begin(), c.line.end());
        std::vector<std::uint32_t> pixels(c.pixels.size() + 1, 0x12345678u);
        screenLineToPixels(screen, 1, pixels.data(), columns);
        EXPECT_EQ(std::vector<std::uint32_t>(pixels.begin(), pixels.end() - 1), c.pixels) << c.depth;
        EXPECT_EQ(pixels.back(), 0x12345678u) << "written past the columns at " << c.depth;
    }
}

}  // namespace
}  // namespace pizzadrop::display
