// The page's activation and the mouse's buttons, in every order that a
// browser may send them: each must come out as on the desktop, where the
// click that activates the window drops nothing and the next click drops
// its pizza, and where losing the focus or hiding the page releases the
// buttons. The events are made here, with the times the page heard them
// and a press's own time stamp where the case gives one; a frame is the
// scene's poll, then a pass. The scene drops a pizza where a
// frame sees the button after one that saw none.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "input/input.h"
#include "input/input_events.h"
#include "input/web/html5_events.h"

namespace pizzadrop {
namespace {

constexpr int kWidth = 415;
constexpr int kHeight = 600;

// Active and Inactive are the page's activation changing: its focus, or
// its being shown or hidden.
enum class Do { Press, Release, Active, Inactive, Frame };
struct Step {
    Do action;
    double time;  // milliseconds
    int buttons;  // after the step; for a frame, what its poll saw
    double stamp = 0;  // a press's or release's own time stamp; none when 0
};

struct Case {
    std::string name;
    std::vector<Step> steps;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Runs the step; gives the buttons it is checked by.
int run(const Step& s) {
    PageEvent event;
    event.time = s.time;
    switch (s.action) {
        case Do::Press:
        case Do::Release:
            event.type = s.action == Do::Press ? EMSCRIPTEN_EVENT_MOUSEDOWN : EMSCRIPTEN_EVENT_MOUSEUP;
            event.mouse.button = 0;
            event.mouse.timestamp = s.stamp;
            event.mouse.targetX = 200;
            event.mouse.targetY = 300;
            handleInputEvent(event, kWidth, kHeight);
            break;
        case Do::Active: pageActivationChanged(true, s.time); break;
        case Do::Inactive: pageActivationChanged(false, s.time); break;
        case Do::Frame: {
            const int seen = mouseState().buttons;
            getMouse(nullptr, nullptr, nullptr, nullptr, nullptr);
            advanceContact(kWidth, kHeight);
            return seen;
        }
    }
    return mouseState().buttons;
}

class Activation : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        mouseState() = MouseState{};
        beginWindowInput(nullptr);
    }
    void TearDown() override { endWindowInput(); }
};

TEST_P(Activation, ComesOutAsOnTheDesktop) {
    int index = 0;
    for (const Step& s : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        EXPECT_EQ(run(s), s.buttons);
    }
}

INSTANTIATE_TEST_SUITE_P(Page, Activation, testing::Values(
    Case{"TheActivatingClickWhosePressCameJustBeforeTheFocusDropsNothing", {
        {Do::Inactive, 0, 0},
        {Do::Press, 1000, 1},  // the page is not active: the scene sees no pointer
        {Do::Active, 1007, 0},
        {Do::Frame, 1010, 0},
        {Do::Frame, 1030, 0},
        {Do::Release, 1060, 0},
        {Do::Frame, 1070, 0},
        {Do::Press, 1300, 1},  // the next click
        {Do::Frame, 1310, 1},
    }},
    Case{"TheActivatingClickWhosePressCameJustAfterTheFocusDropsNothing", {
        {Do::Inactive, 0, 0},
        {Do::Active, 1000, 0},
        {Do::Press, 1007, 0},
        {Do::Frame, 1010, 0},
        {Do::Frame, 1030, 0},
        {Do::Release, 1060, 0},
        {Do::Frame, 1070, 0},
        {Do::Press, 1300, 1},
        {Do::Frame, 1310, 1},
    }},
    Case{"TheActivatingClickDropsNothingEvenWhenAFrameCameBetween", {
        {Do::Inactive, 0, 0},
        {Do::Active, 1000, 0},
        {Do::Frame, 1005, 0},
        {Do::Press, 1025, 0},
        {Do::Frame, 1030, 0},
        {Do::Release, 1060, 0},
        {Do::Press, 1300, 1},
        {Do::Frame, 1310, 1},
    }},
    // As Firefox on a busy machine: the focus first, the press that brought
    // it handed over well after, stamped with when it happened.
    Case{"TheActivatingClickHeardLongAfterTheFocusDropsNothing", {
        {Do::Inactive, 0, 0},
        {Do::Active, 1000, 0},
        {Do::Frame, 1010, 0},
        {Do::Press, 1211, 0, 816},
        {Do::Frame, 1220, 0},
        {Do::Release, 1260, 0, 1016},
        {Do::Frame, 1270, 0},
        {Do::Press, 1500, 1, 1495},
        {Do::Frame, 1510, 1},
    }},
    // A stamp later than the page heard the press is on another clock, as
    // the time since 1970 of older browsers: the press is timed by when the
    // page heard it.
    Case{"APressStampedOnAnotherClockIsTimedByWhenItWasHeard", {
        {Do::Inactive, 0, 0},
        {Do::Active, 1000, 0},
        {Do::Press, 1007, 0, 1.7e12},
        {Do::Frame, 1010, 0},
        {Do::Release, 1060, 0, 1.7e12},
        {Do::Press, 1300, 1, 1.7e12},
        {Do::Frame, 1310, 1},
    }},
    Case{"AClickLongAfterTheActivationCountsAtOnce", {
        {Do::Inactive, 0, 0},
        {Do::Active, 1000, 0},
        {Do::Frame, 1010, 0},
        {Do::Press, 1200, 1},
        {Do::Frame, 1210, 1},
    }},
    Case{"APressAndReleaseAroundTheActivationDropNothing", {
        {Do::Inactive, 0, 0},
        {Do::Press, 1000, 1},
        {Do::Active, 1007, 0},
        {Do::Release, 1008, 0},
        {Do::Frame, 1010, 0},
        {Do::Frame, 1030, 0},
    }},
    Case{"APressLongBeforeTheActivationIsReleasedByIt", {
        {Do::Inactive, 0, 0},
        {Do::Press, 1000, 1},
        {Do::Active, 1500, 0},
        {Do::Frame, 1510, 0},
        {Do::Frame, 1530, 0},
        {Do::Release, 1600, 0},
        {Do::Frame, 1610, 0},
    }},
    Case{"LosingTheFocusWithAButtonHeldReleasesIt", {
        {Do::Press, 1000, 1},
        {Do::Frame, 1010, 1},
        {Do::Inactive, 1020, 0},
        {Do::Frame, 1030, 0},
        {Do::Active, 1040, 0},  // the held press came before the focus was lost
        {Do::Frame, 1050, 0},
        {Do::Frame, 1070, 0},
        {Do::Release, 1080, 0},
        {Do::Press, 1300, 1},
        {Do::Frame, 1310, 1},
    }},
    Case{"HiddenThenShownWithAButtonHeldReleasesIt", {
        {Do::Press, 1000, 1},
        {Do::Frame, 1010, 1},
        {Do::Inactive, 1020, 0},  // hidden
        {Do::Active, 1025, 0},    // shown again
        {Do::Frame, 1030, 0},
        {Do::Frame, 1050, 0},
        {Do::Release, 1060, 0},
        {Do::Frame, 1070, 0},
        {Do::Press, 1300, 1},
        {Do::Frame, 1310, 1},
    }}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace pizzadrop
