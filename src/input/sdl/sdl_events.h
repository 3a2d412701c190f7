#pragma once

// SDL's events turned into the mouse state and key codes, for the SDL window
// alone. Display thread, Screen lock held.

union SDL_Event;
struct SDL_Window;

namespace pizzadrop {

void beginWindowInput();
void endWindowInput();
void notePointer(SDL_Window* window, int clientWidth, int clientHeight);
void handleInputEvent(const SDL_Event& event);
void clearMouseButtons();

}  // namespace pizzadrop
