// The page's passes come when asked, not on a timer of their own: one as
// soon as the running task ends after the scene lets go of the Screen, one
// however often it was asked, and none while nothing asks; a frame that the
// frames' timer brings has its pass at the end of its own task. Under node
// the pause sleeps through Asyncify, so the event loop runs during it.

#include <emscripten.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "display/display.h"
#include "display/display_thread.h"
#include "display/web/pause_then.h"
#include "timing/timing.h"

namespace pizzadrop {
namespace {

struct Seen {
    std::uint64_t passes = 0;
    int marked = 0;
};

std::uint64_t passesSoFar() {
    const display::PassCounts counts = display::passCounts();
    return counts.presented + counts.skipped;
}

// The passes so far and the lines marked, read under a level of the lock.
// Its release marks nothing but, as every release, asks for a pass, which
// the counts below include.
Seen look() {
    lockScreen();
    const std::uint64_t passes = passesSoFar();
    const Screen& screen = *openedScreen();
    const int marked = static_cast<int>(std::count(screen.changedLines.begin(), screen.changedLines.end(), 1));
    unlockScreen(1, 0);
    return {passes, marked};
}

class PagePasses : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0) << screenError(); }
    void TearDown() override { closeScreen(); }
};

TEST_F(PagePasses, OneComesAsSoonAsTheSceneLetsGoHoweverOftenAsked) {
    pause(1);  // whatever the opening asked for has run
    const Seen before = look();
    for (int frame = 0; frame < 3; ++frame) {
        lockScreen();
        unlockScreen(-1, -1);  // a frame: every line marked
    }
    const Seen drawn = look();
    EXPECT_EQ(drawn.passes, before.passes) << "a pass ran inside the scene's task";
    EXPECT_EQ(drawn.marked, 600);
    pause(1);  // the task ends; a timeout of 1 ms comes after the pass
    const Seen after = look();
    EXPECT_EQ(after.passes, before.passes + 1);
    EXPECT_EQ(after.marked, 0);
}

TEST_F(PagePasses, NoneComesWhileNothingAsks) {
    pause(1);
    const Seen before = look();  // its release asks for one pass
    pause(60);
    const Seen after = look();
    EXPECT_EQ(after.passes, before.passes + 1) << "passes ran with nothing asking for them";
}

// What the frame below saw: the passes when it ran, and when a microtask it
// queued before it let go of the Screen ran, after the frame's task.
std::uint64_t passesInFrame = 0;
std::uint64_t passesAfterFrame = 0;
int framesRun = 0;

extern "C" EMSCRIPTEN_KEEPALIVE void pizzadrop_test_after_frame() { passesAfterFrame = passesSoFar(); }

void frame() {
    ++framesRun;
    passesInFrame = passesSoFar();
    EM_ASM(queueMicrotask(function () { _pizzadrop_test_after_frame(); }););
    lockScreen();
    unlockScreen(-1, -1);  // a frame: every line marked
    lockScreen();
    unlockScreen(-1, -1);
}

TEST_F(PagePasses, AFrameThatTheTimerBringsEndsItsOwnTaskWithOnePass) {
    pause(1);
    framesRun = 0;
    display::pauseThen(5, frame, false);
    pause(1);
    EXPECT_EQ(framesRun, 0) << "the frame came before its pause was over";
    pause(40);
    ASSERT_EQ(framesRun, 1);
    // A pass asked for in a microtask would come after the one the frame
    // queued first; the frame's own pass comes before anything it queued.
    EXPECT_EQ(passesAfterFrame, passesInFrame + 1) << "the frame's pass did not end its own task";
    const Seen after = look();
    EXPECT_EQ(after.passes, passesInFrame + 1) << "more than one pass for the frame";
    EXPECT_EQ(after.marked, 0);
}

// Pauses until framesRun reaches the count, however busy the machine; the
// pause that follows each wait then shows that no more came.
void waitForFrames(int count) {
    for (int waited = 0; waited < 2000 && framesRun < count; waited += 5) pause(5);
    ASSERT_EQ(framesRun, count);
}

// Frames that would change nothing wait, their timer ticking, until
// something asks for a pass, as every page event does; the frame then runs
// at the timer's next tick.
int restingFramesLeft = 0;

void restingFrame() {
    ++framesRun;
    if (--restingFramesLeft > 0) display::pauseThen(5, restingFrame, true);
}

TEST_F(PagePasses, FramesThatWouldChangeNothingWaitUntilAPassIsAsked) {
    pause(1);
    framesRun = 0;
    restingFramesLeft = 3;
    display::pauseThen(5, restingFrame, false);
    for (int frame = 1; frame <= 3; ++frame) {
        waitForFrames(frame);
        pause(60);
        EXPECT_EQ(framesRun, frame) << "frames ran at rest";
        lockScreen();
        unlockScreen(1, 0);  // asks for a pass
    }
}

// A frame that drew something new for its pass does not rest, whatever it
// says of the next: the pass may have shown what the next frame reads.
int drawingFramesLeft = 0;

void drawingFrame() {
    ++framesRun;
    lockScreen();
    if (framesRun == 1) screenWritten();
    unlockScreen(-1, -1);
    if (--drawingFramesLeft > 0) display::pauseThen(5, drawingFrame, true);
}

TEST_F(PagePasses, AFrameWhosePassShowsSomethingNewDoesNotRest) {
    pause(1);
    framesRun = 0;
    drawingFramesLeft = 3;
    display::pauseThen(5, drawingFrame, false);
    // The first drew and its pass presented; the second's pass skipped and
    // it rests.
    waitForFrames(2);
    pause(60);
    EXPECT_EQ(framesRun, 2) << "frames ran at rest";
    lockScreen();
    unlockScreen(1, 0);
    waitForFrames(3);  // the last, which asks for no more
}

}  // namespace
}  // namespace pizzadrop
