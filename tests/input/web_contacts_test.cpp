// Fingers and pens on the page's canvas, as its back-end turns their
// contacts into the mouse state: the events are made here with their
// positions already in Screen pixels, and the pass's steps run by hand.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "input/input.h"
#include "input/input_events.h"
#include "input/web/html5_events.h"

namespace pizzadrop {
namespace {

// The canvas in Screen pixels. x from 0 to 414 and y from 0 to 599 read as inside, so x 415 and y
// 600 are outside.
constexpr int kWidth = 415;
constexpr int kHeight = 600;

// One step and the mouse state after it. A frame is the scene's poll, then
// a pass.
enum class Do { Land, Move, Lift, MouseDown, MouseUp, MouseMove, Pass, Frame, Switch };
// One step and the mouse state expected after it. Pass, Frame and Switch ignore pointer, x and y.
struct Step {
    Do action;
    int pointer;  // a contact's pointer, or a mouse button (0 left, 2 right)
    // Positions are given already in Screen pixels and go unchanged to the contact or to the mouse
    // event's target.
    long x, y;
    int buttons;
    bool inside;
    int mouseX, mouseY;
};

// name also becomes the test's name through the lambda given to INSTANTIATE_TEST_SUITE_P, so it
// must be letters, digits and underscores only.
struct Case {
    std::string name;
    std::vector<Step> steps;
};

// gtest prints a parameter through PrintTo in its messages; this one prints only the case's name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void run(const Step& s) {
    PageEvent event;
    switch (s.action) {
        case Do::Land:
        case Do::Move:
        case Do::Lift:
            // Land, Move and Lift map to the three contact event types, and pointer tells which
            // contact it is.
            event.type = s.action == Do::Land ? kContactDown : s.action == Do::Move ? kContactMove : kContactLift;
            event.contact = {s.pointer, s.x, s.y};
            handleInputEvent(event, kWidth, kHeight);
            return;
        case Do::MouseDown:
        case Do::MouseUp:
        case Do::MouseMove:
            event.type = s.action == Do::MouseDown ? EMSCRIPTEN_EVENT_MOUSEDOWN
                         : s.action == Do::MouseUp ? EMSCRIPTEN_EVENT_MOUSEUP
                                                   : EMSCRIPTEN_EVENT_MOUSEMOVE;
            event.mouse.button = static_cast<unsigned short>(s.pointer);
            event.mouse.targetX = s.x;
            event.mouse.targetY = s.y;
            handleInputEvent(event, kWidth, kHeight);
            return;
        // The poll must come before the pass. The cases show that a landed finger is pressed only
        // by a pass after a poll has seen it, so a Pass alone leaves it unpressed.
        case Do::Frame:
            getMouse(nullptr, nullptr, nullptr, nullptr, nullptr);
            advanceContact(kWidth, kHeight);
            return;
        // A pass with no poll before it, as when a frame goes by without the scene reading the
        // mouse.
        case Do::Pass: advanceContact(kWidth, kHeight); return;
        // Stands for switching away. The last case shows it releases the contact, and later
        // landings stay unheard until the first finger lifts.
        case Do::Switch: clearMouseButtons(); return;
    }
}

// Each case starts from a default MouseState and fresh window input and ends that input, so no
// contact or button carries over from one case to the next.
class Contacts : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        mouseState() = MouseState{};
        beginWindowInput(nullptr);
    }
    void TearDown() override { endWindowInput(); }
};

// Every checked field is compared after each step, so a case fixes the state between every pair of
// events.
TEST_P(Contacts, MoveTheMouseState) {
    int index = 0;
    for (const Step& s : GetParam().steps) {
        run(s);
        const MouseState& m = mouseState();
        SCOPED_TRACE("step " + std::to_string(index++));
        EXPECT_EQ(m.buttons, s.buttons);
        EXPECT_EQ(m.inside, s.inside);
        EXPECT_EQ(m.x, s.mouseX);
        EXPECT_EQ(m.y, s.mouseY);
    }
}

// A landing is first shown only as a position, and a later frame presses it. A lift or slide
// before the scene saw the press keeps it pressed at the landing point for one more frame. Only
// the first contact, or a held mouse button, is heard until the scene has seen it released. A move
// to x -3 reads back as 65533, which is 65536 − 3.
INSTANTIATE_TEST_SUITE_P(Page, Contacts, testing::Values(
    Case{"AFingerShowsWhereItLandedThenPressesThenLiftsEachOnceTheScenePolled", {
        {Do::Land, 5, 100, 200, 0, true, 100, 200},
        {Do::Pass, 0, 0, 0, 0, true, 100, 200},  // the scene has not seen it yet
        {Do::Frame, 0, 0, 0, 1, true, 100, 200},
        {Do::Frame, 0, 0, 0, 1, true, 100, 200},
        {Do::Move, 5, 120, 210, 1, true, 120, 210},
        {Do::Lift, 5, 120, 210, 0, false, 120, 210},
        {Do::Frame, 0, 0, 0, 0, false, 120, 210},
    }},
    Case{"AFingerLiftedBeforeTheScenePolledIsStillSeenDownOnce", {
        {Do::Land, 5, 100, 200, 0, true, 100, 200},
        {Do::Lift, 5, 100, 200, 0, true, 100, 200},
        {Do::Frame, 0, 0, 0, 1, true, 100, 200},
        {Do::Pass, 0, 0, 0, 1, true, 100, 200},
        {Do::Frame, 0, 0, 0, 0, false, 100, 200},
        {Do::Frame, 0, 0, 0, 0, false, 100, 200},
    }},
    Case{"AFingerSlidAwayBeforeTheScenePolledIsSeenPressedWhereItLandedFirst", {
        {Do::Land, 5, 100, 200, 0, true, 100, 200},
        {Do::Move, 5, 150, 300, 0, true, 100, 200},
        {Do::Move, 5, 200, 700, 0, true, 100, 200},
        {Do::Lift, 5, 200, 700, 0, true, 100, 200},
        {Do::Frame, 0, 0, 0, 1, true, 100, 200},
        {Do::Frame, 0, 0, 0, 0, false, 200, 700},
    }},
    Case{"ASecondFingerGoesUnheardWhileTheFirstTouches", {
        {Do::Land, 5, 100, 200, 0, true, 100, 200},
        {Do::Frame, 0, 0, 0, 1, true, 100, 200},
        {Do::Land, 6, 300, 400, 1, true, 100, 200},
        {Do::Move, 6, 310, 410, 1, true, 100, 200},
        {Do::Lift, 6, 310, 410, 1, true, 100, 200},
        {Do::Lift, 5, 100, 200, 1, true, 100, 200},  // the scene has not seen the press yet
        {Do::Frame, 0, 0, 0, 0, false, 100, 200},
        {Do::Move, 6, 320, 420, 0, false, 100, 200},  // still not heard
        {Do::Land, 6, 300, 400, 0, false, 100, 200},  // heard, shown once the scene saw the lift
        {Do::Frame, 0, 0, 0, 0, true, 300, 400},
        {Do::Frame, 0, 0, 0, 1, true, 300, 400},
    }},
    Case{"AContactHeldOffTheCanvasReadsAsOutsideAndInsideAgainWhenBack", {
        {Do::Land, 5, 100, 200, 0, true, 100, 200},
        {Do::Frame, 0, 0, 0, 1, true, 100, 200},
        {Do::Frame, 0, 0, 0, 1, true, 100, 200},
        {Do::Move, 5, 415, 200, 1, false, 415, 200},
        {Do::Move, 5, -3, 10, 1, false, 65533, 10},
        {Do::Move, 5, 50, 599, 1, true, 50, 599},
        {Do::Frame, 0, 0, 0, 1, true, 50, 599},
        {Do::Lift, 5, 50, 600, 0, false, 50, 599},
    }},
    Case{"TheMouseGoesUnheardWhileAFingerTouchesAndUntilTheSceneSawItLift", {
        {Do::Land, 5, 100, 200, 0, true, 100, 200},
        {Do::Frame, 0, 0, 0, 1, true, 100, 200},
        {Do::MouseDown, 2, 10, 20, 1, true, 100, 200},
        {Do::MouseMove, 0, 30, 40, 1, true, 100, 200},
        {Do::MouseUp, 2, 30, 40, 1, true, 100, 200},
        {Do::Lift, 5, 100, 200, 1, true, 100, 200},
        {Do::MouseMove, 0, 30, 40, 1, true, 100, 200},
        {Do::Frame, 0, 0, 0, 0, false, 100, 200},
        {Do::MouseMove, 0, 30, 40, 0, false, 30, 40},
        {Do::MouseDown, 2, 30, 40, 2, true, 30, 40},
    }},
    Case{"NoFingerLandsWhileAMouseButtonIsHeld", {
        {Do::MouseDown, 0, 10, 20, 1, true, 10, 20},
        {Do::Land, 5, 100, 200, 1, true, 10, 20},
        {Do::Frame, 0, 0, 0, 1, true, 10, 20},
        {Do::MouseUp, 0, 10, 20, 0, true, 10, 20},
        {Do::Frame, 0, 0, 0, 0, true, 10, 20},  // the unheard landing never presses
        {Do::Move, 5, 110, 210, 0, true, 10, 20},
        {Do::Lift, 5, 110, 210, 0, true, 10, 20},
        {Do::Land, 6, 300, 400, 0, true, 300, 400},
    }},
    Case{"ASwitchAwayReleasesTheContactAndWhatItWasStillToShow", {
        {Do::Land, 5, 100, 200, 0, true, 100, 200},
        {Do::Switch, 0, 0, 0, 0, true, 100, 200},
        {Do::Frame, 0, 0, 0, 0, true, 100, 200},
        {Do::Land, 6, 300, 400, 0, true, 100, 200},  // the first still touches
        {Do::Lift, 5, 100, 200, 0, false, 100, 200},
        {Do::Land, 6, 300, 400, 0, false, 100, 200},
        {Do::Frame, 0, 0, 0, 0, true, 300, 400},
        {Do::Frame, 0, 0, 0, 1, true, 300, 400},
        {Do::Switch, 0, 0, 0, 0, true, 300, 400},
        {Do::Frame, 0, 0, 0, 0, true, 300, 400},
    }}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace pizzadrop
