#pragma once

// A key press as the keyboard's layout (libxkbcommon) describes it, turned
// into the codes it posts: plain data in, codes out, so that the
// translation is tested without a compositor.

#include <cstdint>
#include <string>
#include <vector>

#include "input/keys.h"

struct xkb_state;

namespace pizzadrop::wayland_input {

struct XkbKeyPress {
    std::uint32_t code = 0;    // the key's Linux input code (KEY_A, ...), as the keyboard's layout numbers it
    std::uint32_t keysym = 0;  // what the layout gives the key without modifiers (its first level)
    std::string text;          // the UTF-8 text the press types with its modifiers, as xkb says
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The press of the key with this Linux input code, read from the keyboard's
// layout and modifiers as they stand.
XkbKeyPress readPress(xkb_state* state, std::uint32_t code);

// The key and its layout's unmodified character, as keys.h reads a press.
KeyPress keyPressFor(const XkbKeyPress& press);

// Every code the press posts, in order: its extended code and the control
// character that it makes (keys.h's translateKeyPress), then the printable
// characters of its text in code page 437. With Alt held the text types
// nothing; text that starts with a control character is the control
// character already posted.
std::vector<int> codesForPress(const XkbKeyPress& press, const CodePage437& codePage);

// Alt with Enter or the keypad's Enter: the full-screen switch, not a key.
bool isFullScreenKey(const XkbKeyPress& press);

}  // namespace pizzadrop::wayland_input
