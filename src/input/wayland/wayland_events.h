#pragma once

// The Wayland seat's pointer and keyboard turned into the mouse state and
// key codes, for the Wayland window alone. Display thread, Screen lock held:
// their events come in the window's dispatch of the connection.

#include <cstdint>

struct wl_seat;
struct wl_surface;

namespace pizzadrop::wayland_input {

// The window's input starts, ends, and drops its buttons
// (input/input_events.h says when).
void beginWindowInput();
void endWindowInput();
void clearMouseButtons();

// The seat, from the window system's start to its finish: the pointer and
// the keyboard come and go with its capabilities.
void attachSeat(wl_seat* seat);
void detachSeat();

// The surface that shows the Screen: the pointer is inside while over it,
// and the keyboard's events count while it has the keyboard. None while the
// window is away.
void setWindowSurface(wl_surface* surface);

// The pointer's picture over the window: a surface showing the cursor
// theme's arrow, its hot spot in surface pixels; none leaves it to the
// compositor. A new one shows at once where the pointer is over the window.
void setCursor(wl_surface* cursor, int hotspotX, int hotspotY);

// How the window's surface maps to the Screen (display/wayland/geometry.h):
// numerator/120 device pixels a logical pixel, factor device pixels a Screen
// pixel.
void setPointerScale(int numerator, int factor);

// Once a pass, after the connection's events: the key held repeats as the
// compositor's repeat rate and delay say.
void repeatHeldKey();

// Whether the full-screen key (Alt+Enter) was pressed since the last call.
// The window switches after its events, not inside one.
bool takeFullScreenKey();

}  // namespace pizzadrop::wayland_input
