#pragma once

// The state behind the polls, for the display module, the event translation
// of each back-end and tests; the scene uses input.h alone. Also the contract
// between a window and its input back-end: what every back-end's event
// translation provides, whatever its events.

#include <array>
#include <cstdint>

namespace pizzadrop {

struct MouseState {
    int x = 0;
    int y = 0;
    int wheel = 0;
    int buttons = 0;  // 1 left, 2 right, 4 middle, 8 and 16 the extra buttons
    int clip = 0;     // nothing confines the pointer, so always 0
    bool inside = false;
    int horizontalWheel = 0;  // counted, never reported
    // getMouse calls so far: a back-end can tell that the scene has seen
    // the pointer since it last changed.
    unsigned polls = 0;
};

// 16 slots and two indexes: equal indexes mean empty, so 15 codes can wait.
constexpr int kKeySlots = 16;
struct KeyQueue {
    std::array<int, kKeySlots> slots{};
    int readIndex = 0;
    int writeIndex = 0;
};

// Both live for the whole process and are touched only under the Screen lock.
MouseState& mouseState();
KeyQueue& keyQueue();

// Appends a code; when the queue is full the oldest code goes.
void postKey(int code);

// A Screen opens or closes: wheel, buttons and clip start again at 0.
void resetMouseForScreen();

// What every input back-end provides besides (sdl/, wayland/, win32/,
// headless/), each in its own header and namespace, since one program may
// hold two of them: beginWindowInput, endWindowInput and clearMouseButtons,
// for its window alone. The window's table (display/platform_window.h)
// calls them as its beginInput, endInput and releaseMouseButtons, on the
// display thread with the Screen lock held:
// - beginWindowInput: the window is being made; key translation and the
//   pointer's state start.
// - endWindowInput: the window is going; whatever the translation holds is
//   given back, the pointer's capture included.
// - clearMouseButtons: the buttons held are dropped and the pointer's
//   capture let go, as when the window's activation changes.
// The page's (web/) begins with the canvas it listens to and what the canvas
// lends it, in its header.

}  // namespace pizzadrop
