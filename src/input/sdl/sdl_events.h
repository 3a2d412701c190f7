#pragma once

// SDL's events turned into the mouse state and key codes, for the SDL window
// alone. Display thread, Screen lock held. Besides these, the back-end
// provides what input/input_events.h asks of every one.

#include "input/input_events.h"

union SDL_Event;
struct SDL_Window;

namespace pizzadrop {

// Device positions in the window map to Screen pixels, each of which spans
// factor × factor device pixels there: Screen x is the floor of device x /
// factor. The client area's size is in Screen pixels, and inside is judged
// on them.
void notePointer(SDL_Window* window, int clientWidth, int clientHeight, int factor);
void handleInputEvent(const SDL_Event& event, int factor);

}  // namespace pizzadrop
