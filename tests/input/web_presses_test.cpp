// The page hears of each press that the scene sees, and only of those: its
// line for a first visit goes when the first pizza drops, and not for a
// click that drops nothing. A frame is the scene's poll, then a pass, which
// first tells the page what the poll saw; the events are made here.

#include <gtest/gtest.h>

#include <emscripten.h>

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

enum class Do { Enter, Press, Release, Land, Lift, Active, Inactive, Frame };
struct Step {
    Do action;
    double time;  // milliseconds
    int heard;    // presses the page has heard after the step
};

struct Case {
    std::string name;
    std::vector<Step> steps;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

int heard() {
    return EM_ASM_INT({ return Module['pressesHeard']; });
}

class Presses : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        mouseState() = MouseState{};
        beginWindowInput(nullptr);
        active = true;
        EM_ASM({
            Module['pressesHeard'] = 0;
            Module['onPress'] = function() { ++Module['pressesHeard']; };
        });
    }
    void TearDown() override {
        endWindowInput();
        EM_ASM({ delete Module['onPress']; });
    }

    void run(const Step& s) {
        PageEvent event;
        event.time = s.time;
        switch (s.action) {
            case Do::Enter:
            case Do::Press:
            case Do::Release:
                event.type = s.action == Do::Enter   ? EMSCRIPTEN_EVENT_MOUSEENTER
                             : s.action == Do::Press ? EMSCRIPTEN_EVENT_MOUSEDOWN
                                                     : EMSCRIPTEN_EVENT_MOUSEUP;
                event.mouse.button = 0;
                event.mouse.targetX = 200;
                event.mouse.targetY = 300;
                handleInputEvent(event, kWidth, kHeight);
                break;
            case Do::Land:
            case Do::Lift:
                event.type = s.action == Do::Land ? kContactDown : kContactLift;
                event.contact = {7, 100, 100};
                handleInputEvent(event, kWidth, kHeight);
                break;
            case Do::Active:
            case Do::Inactive:
                active = s.action == Do::Active;
                pageActivationChanged(active, s.time);
                break;
            case Do::Frame:
                getMouse(nullptr, nullptr, nullptr, nullptr, nullptr);
                tellPageOfPresses(active);
                advanceContact(kWidth, kHeight);
                break;
        }
    }

    bool active = true;
};

TEST_P(Presses, AreHeardAsTheSceneSeesThem) {
    int index = 0;
    for (const Step& s : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        run(s);
        EXPECT_EQ(heard(), s.heard);
    }
}

INSTANTIATE_TEST_SUITE_P(Page, Presses, testing::Values(
    Case{"AClickSeenByAFrameIsHeardOnceHowLongItIsHeld", {
        {Do::Enter, 0, 0},
        {Do::Frame, 5, 0},
        {Do::Press, 10, 0},
        {Do::Frame, 20, 1},
        {Do::Frame, 40, 1},
        {Do::Release, 50, 1},
        {Do::Frame, 60, 1},
        {Do::Press, 70, 1},  // the next click
        {Do::Frame, 80, 2},
    }},
    Case{"APressAndReleaseBetweenTwoFramesAreNotHeard", {
        {Do::Enter, 0, 0},
        {Do::Frame, 5, 0},
        {Do::Press, 10, 0},
        {Do::Release, 12, 0},
        {Do::Frame, 20, 0},
        {Do::Frame, 40, 0},
    }},
    // The scene saw no pointer before it saw the press: no pizza.
    Case{"APressThatBringsThePointerInIsNotHeard", {
        {Do::Frame, 5, 0},
        {Do::Press, 10, 0},
        {Do::Frame, 20, 0},
        {Do::Frame, 40, 0},
    }},
    Case{"APressWhileThePageIsInactiveIsNotHeard", {
        {Do::Enter, 0, 0},
        {Do::Inactive, 1, 0},
        {Do::Frame, 10, 0},
        {Do::Press, 15, 0},
        {Do::Frame, 20, 0},
        {Do::Frame, 40, 0},
    }},
    Case{"TheClickThatActivatesThePageIsNotHeardButTheNextIs", {
        {Do::Enter, 0, 0},
        {Do::Inactive, 1, 0},
        {Do::Frame, 900, 0},
        {Do::Active, 1000, 0},
        {Do::Press, 1007, 0},
        {Do::Frame, 1010, 0},
        {Do::Frame, 1030, 0},
        {Do::Release, 1060, 0},
        {Do::Frame, 1070, 0},
        {Do::Press, 1300, 0},
        {Do::Frame, 1310, 1},
    }},
    // A landing first shows where the finger is, then its press.
    Case{"AFingerIsHeardOnceTheSceneSawItPressed", {
        {Do::Frame, 0, 0},
        {Do::Land, 5, 0},
        {Do::Frame, 20, 0},
        {Do::Frame, 40, 1},
        {Do::Lift, 50, 1},
        {Do::Frame, 60, 1},
        {Do::Frame, 80, 1},
    }}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace pizzadrop
