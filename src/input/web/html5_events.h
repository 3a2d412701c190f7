#pragma once

// The page's pointer and key events turned into the mouse state and key
// codes, for the canvas back-end alone. The browser delivers them at any time
// between passes; they wait in the page's queue, as a window's messages do,
// and the presentation pass hands each to handleInputEvent under the Screen
// lock.

#include <emscripten/html5.h>

#include "input/input_events.h"

namespace pizzadrop {

// A finger's or a pen's contact with the canvas, which html5.h does not
// offer: the page's pointer events (contacts.js) report it. Which pointer it
// is, and its position in Screen pixels, worked out when it happened.
struct ContactEvent {
    int pointer;
    long targetX;
    long targetY;
};

// Page event types of the contacts, past html5.h's EMSCRIPTEN_EVENT_*
// numbers. A cancelled contact ends as a lifted one does.
constexpr int kContactDown = 1001;
constexpr int kContactMove = 1002;
constexpr int kContactLift = 1003;

// One page event as html5.h gave it, or a contact. A pointer event's
// targetX and targetY hold its position in Screen pixels, worked out when it
// happened.
struct PageEvent {
    int type = 0;     // EMSCRIPTEN_EVENT_* or kContact*
    double time = 0;  // when the page heard it, in milliseconds
    union {
        EmscriptenMouseEvent mouse;
        EmscriptenWheelEvent wheel;
        EmscriptenKeyboardEvent key;
        ContactEvent contact;
    };
    PageEvent() : mouse{} {}
};

// What the canvas back-end lends the events while they listen: a queue that
// keeps an event for the next pass, the map of a point of the page to Screen
// pixels (rounded down), and the canvas's focus. The canvas calls into the
// events; the events reach the canvas only through these.
struct PageWindow {
    void (*queue)(const PageEvent& event) = nullptr;
    void (*point)(double clientX, double clientY, long& x, long& y) = nullptr;
    void (*focus)() = nullptr;
};

// Registers the canvas's pointer and contact callbacks and the page's key
// callback, which queue their events through the window's queue;
// endWindowInput removes them again. While the toy runs the page is its
// window: keys typed anywhere on it are the toy's, wherever the focus is.
// Without a canvas (no document) no event comes, and the window is not
// needed.
void beginWindowInput(const char* canvas, const PageWindow& window = {});
void endWindowInput();
// The buttons held are dropped, as when the page's activation changes.
void clearMouseButtons();

// A contact event as the page reports it, in CSS pixels of the page: queues
// it. Phase 0 is a landing, 1 a move, 2 a lift or a cancel.
void queueContact(int phase, int pointer, double clientX, double clientY);

// Pass, Screen lock held. One pointer at a time: while a finger or a pen
// touches the canvas, other contacts and the mouse go unheard; while a mouse
// button is held, no contact lands. A contact is the left button from its
// landing to its lift.
bool isInputEvent(int type);
void handleInputEvent(const PageEvent& event, int screenWidth, int screenHeight);

// Pass, Screen lock held: the page became active, or stopped being so, at
// the time given. The buttons are released, as on the desktop, where the
// click that activates the window drops nothing; a browser may send that
// click's press a few milliseconds before the activation or after it, and
// either way it drops nothing here too.
void pageActivationChanged(bool active, double time);

// Pass, Screen lock held: shows the scene what a contact still has to show,
// a landing, the left button's press, moves and the release, each step after
// a landing, press or release once the scene has polled the pointer since.
void advanceContact(int screenWidth, int screenHeight);

// Pass, Screen lock held, before the pass applies any event: tells the page
// (Module.onPress, contacts.js) when the scene's polls since the last pass
// saw a button held where its poll before saw the pointer with none, which
// drops a pizza. They all read what the last pass left; active is whether
// the window was active then.
void tellPageOfPresses(bool active);

// Pass or frame, Screen lock free: no key waits for the scene and no
// contact has a step still to show, so that until the next page event every
// poll reads the pointer as the last did and every read finds no key.
bool inputSettled();

// Whether a key press is the full-screen switch, Alt with Enter, which the
// display back-end handles.
bool isFullScreenKey(const EmscriptenKeyboardEvent& key);

}  // namespace pizzadrop
