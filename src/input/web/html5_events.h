#pragma once

// The page's pointer and key events turned into the mouse state and key
// codes, for the canvas back-end alone. The browser delivers them at any time
// between passes; they wait in the page's queue, as a window's messages do,
// and the presentation pass hands each to handleInputEvent under the Screen
// lock.

#include <emscripten/html5.h>

namespace pizzadrop {

// One page event as html5.h gave it. A pointer event's targetX and targetY
// hold its position in Screen pixels, worked out when it happened.
struct PageEvent {
    int type = 0;  // EMSCRIPTEN_EVENT_*
    union {
        EmscriptenMouseEvent mouse;
        EmscriptenWheelEvent wheel;
        EmscriptenKeyboardEvent key;
    };
    PageEvent() : mouse{} {}
};

// Registers the canvas's pointer and key callbacks, which queue their events
// through queuePageEvent; removes them again.
void beginWindowInput(const char* canvas);
void endWindowInput();

// Pass, Screen lock held.
bool isInputEvent(int type);
void handleInputEvent(const PageEvent& event, int screenWidth, int screenHeight);
void clearMouseButtons();

// Whether a key press is the full-screen switch, Alt with Enter, which the
// display back-end handles.
bool isFullScreenKey(const EmscriptenKeyboardEvent& key);

// Supplied by the canvas back-end: keeps an event for the next pass, and
// maps a point of the page to Screen pixels (rounded down).
void queuePageEvent(const PageEvent& event);
void canvasPoint(long clientX, long clientY, long& x, long& y);
void focusCanvas();

}  // namespace pizzadrop
