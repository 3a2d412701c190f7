#pragma once

// The toy itself: pizzas dropped by clicks fall faster and faster over a
// background that is blended anew every frame and shakes when one falls out.

#include <array>
#include <cstdint>

#include "image/image.h"

namespace pizzadrop {

constexpr int kPizzaSlots = 128;  // pizzas that can fall at once

struct Pizza {
    double x = 0.0;   // left edge on the Screen
    double y = 0.0;   // top edge; y grows downward
    double vy = 0.0;  // downward speed, pixels a frame
};

struct Scene {
    std::int32_t mouseX = 0;  // −1 while no pointer is reported
    std::int32_t mouseY = 0;
    std::int32_t buttons = 0;
    std::int32_t previousButtons = 0;
    std::int32_t pizzaCount = 0;  // live pizzas: slots 1 to pizzaCount, oldest first
    double shakeRadius = 0.0;
    double shakeAngle = 0.0;  // radians, never reduced to a range
    std::array<Pizza, kPizzaSlots> pizzas{};  // slot n is pizzas[n − 1]
    Image* backgroundImage = nullptr;
    Image* pizzaImage = nullptr;
};

// What getMouse reported this frame.
struct MouseReading {
    std::int32_t x = -1;
    std::int32_t y = -1;
    std::int32_t buttons = -1;
};

// The rules of one frame before it is drawn: remember the buttons, take the
// reading, turn the shake with the clock and let it decay, maybe drop a pizza,
// move the pizzas and remove at most one.
void advanceScene(Scene& scene, const MouseReading& mouse, long double clockSeconds);

// Where the background goes this frame: its corner at −16 on both axes,
// pushed by the shake.
struct BackgroundPosition {
    float x;
    float y;
};
BackgroundPosition backgroundPosition(const Scene& scene);

// Draws one frame under the frame's lock: the background blended over what
// the last frame left, then every pizza in slot order; marks the whole Screen.
void drawScene(const Scene& scene);

// Whether the next frame, given the same reading and no key, would change
// nothing that shows, then or later: no pizza falls and none can drop, the
// shake has died away for good and the background's blend would change no
// pixel. That frame would still turn the shake and let it decay, but no
// later frame shows either: the angle is taken anew each frame, and a kick
// from a shake that has died away gives exactly the kick from none.
bool sceneRests(const Scene& scene);

// Opens the Screen, loads the pictures and runs frames until Escape, which
// ends the process. On the desktop it never returns. The page's browser runs
// the frames from its own event loop: there it returns once they are under
// way, and the runtime lives on until Escape.
void runScene();

}  // namespace pizzadrop
