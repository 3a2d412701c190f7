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


void notePointer(SDL_Window* window, int clientWidth, int clientHeight);
void handleInputEvent(const SDL_Event& event);

}  // namespace pizzadrop::sdl_input
