#pragma once

// SDL's events turned into the mouse state and key codes, for the SDL window
// alone. Display thread, Screen lock held. Besides these, the back-end
// provides what input/input_events.h asks of every one.

#include "input/input_events.h"

union SDL_Event;
struct SDL_Window;

namespace pizzadrop {

void notePointer(SDL_Window* window, int clientWidth, int clientHeight);
void handleInputEvent(const SDL_Event& event);

}  // namespace pizzadrop
