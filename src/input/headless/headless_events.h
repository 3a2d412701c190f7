#pragma once

// The headless window's input: no user, only the script that
// PIZZADROP_HEADLESS_SCRIPT names (input/headless/script.h says how it reads).
// Without one the toy rests: no pointer and no key. Display thread, Screen
// lock held, except where said.

#include <cstdint>
#include <string>

namespace pizzadrop {

// Reads the script, if one is named; false, with the reason, when it cannot
// be read or parsed. Before the window opens; no lock needed.
bool loadInputScript(std::string& error);
// Whether a script was named: a run that follows one keys it to the frames.
bool inputScripted();

// The scene has drawn this many frames (0 before its first): the pointer and
// buttons of the next frame take effect, and the keys of the last.
void scriptFramesDrawn(std::uint64_t frames, int screenWidth, int screenHeight);

// Whether the script keeps this frame as a picture.
bool scriptWantsPicture(std::uint64_t frame);

}  // namespace pizzadrop

namespace pizzadrop::headless_input {

// The window's input starts, ends, and drops its buttons
// (input/input_events.h says when).
void beginWindowInput();
void endWindowInput();
void clearMouseButtons();

}  // namespace pizzadrop::headless_input
