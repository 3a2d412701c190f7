#pragma once

// Windows' window messages turned into the mouse state and key codes, for the
// Win32 window alone. Display thread, Screen lock held. The translation of a
// key press is plain data in and codes out, so that it is tested without a
// window.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "input/input_events.h"
#include "input/keys.h"

namespace pizzadrop {

// Device pixels a Screen pixel spans in the window, each way: the pointer's
// device positions are divided by it, rounding down.
void setPointerFactor(int factor);
// Whether the pointer is over the window's first width × height Screen
// pixels: inside, as the polls report it.
void notePointer(HWND window, int width, int height);
// True when the message was one of the pointer's or the keyboard's, with
// what the window procedure returns for it.
bool handleInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// A key-down message as plain data: its virtual key, whether the keyboard
// flagged it extended (the navigation block and the keypad's Enter and "/",
// as opposed to the keypad's own keys with Num Lock off), the modifiers held,
// the character the key gives without modifiers and the one the press itself
// types (0: none).
struct VirtualKeyPress {
    unsigned virtualKey = 0;
    bool extended = false;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    char32_t character = 0;
    char32_t typed = 0;
};

Key keyForVirtualKey(unsigned virtualKey, bool extended);

// The extended code that the press posts (n × 256 + 255), or 0. Characters
// come from the character messages that follow, never from here.
int virtualKeyCode(const VirtualKeyPress& press);

// The code page 437 byte for one typed character: a UTF-16 unit, or a pair
// of them. A lone half of a pair has no character: the replacement byte.
int characterByte(const CodePage437& codePage, char32_t character);

}  // namespace pizzadrop

namespace pizzadrop::win32_input {

// The window's input starts, ends, and drops its buttons
// (input/input_events.h says when).
void beginWindowInput();
void endWindowInput();
void clearMouseButtons();

}  // namespace pizzadrop::win32_input
