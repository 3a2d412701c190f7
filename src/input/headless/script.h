#pragma once

// The headless platform's input script: what the user does, keyed to the
// scene's frames, and which frames are kept as pictures. Plain text, one
// action a line, parsed without a window so that tests read it alone.
//
//   # a comment; blank lines count for nothing
//   40 move 300 60     the pointer stands at (300, 60) from frame 40 on;
//                      outside the Screen it is absent, as outside a window
//   40 leave           the pointer leaves the window
//   40 press left      left, right, middle, x1 or x2 goes down
//   41 release left
//   90 key Escape      a key press: Escape, Enter, Tab, Backspace, F1 to
//                      F12, Home, End, PageUp, PageDown, Insert, Delete, Up,
//                      Down, Left, Right, Space, or one printable character
//   90 close           the window's close request
//   40-120 picture     frames 40 to 120 are written as pictures ("40
//                      picture" writes one)
//
// Frames are counted from 1, the scene's first. The pointer and the buttons
// of frame n are what that frame's poll of the mouse finds; a key of frame n
// is what that frame's read of the keys finds, after its drawing. Lines of
// one frame take effect in the order written.

#include <cstdint>
#include <string>
#include <vector>

#include "input/keys.h"

namespace pizzadrop {

struct ScriptAction {
    enum class Kind { Move, Leave, Press, Release, Key, Close };
    std::uint64_t frame = 0;
    Kind kind = Kind::Move;
    int x = 0;       // Move
    int y = 0;
    int button = 0;  // Press, Release: the mouse state's bit
    KeyPress key;    // Key
};

struct PictureFrames {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

struct Script {
    std::vector<ScriptAction> pointer;  // Move, Leave, Press, Release; by frame
    std::vector<ScriptAction> keys;     // Key, Close; by frame
    std::vector<PictureFrames> pictures;
};

// Parses a whole script; false with the line and what is wrong in error.
bool parseScript(const std::string& text, Script& script, std::string& error);

}  // namespace pizzadrop
