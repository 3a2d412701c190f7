#pragma once

// SDL's events turned into the mouse state and key codes, for the SDL window
// alone. Display thread, Screen lock held.

#include "input/input_events.h"

union SDL_Event;
struct SDL_Window;

namespace pizzadrop::sdl_input {

// The window's input starts, ends, and drops its buttons
// (input/input_events.h says when).
void beginWindowInput();
void endWindowInput();
void clearMouseButtons();


// Device positions in the window map to Screen pixels, each of which spans
// factor × factor device pixels there: Screen x is the floor of device x /
// factor. The client area's size is in Screen pixels, and inside is judged
// on them.
void notePointer(SDL_Window* window, int clientWidth, int clientHeight, int factor);
void handleInputEvent(const SDL_Event& event, int factor);

}  // namespace pizzadrop::sdl_input
