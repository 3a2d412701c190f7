// The Wayland seat's pointer and keyboard: wl_pointer and wl_keyboard
// events turned into the mouse state and the key codes that the polls read,
// the keyboard's layout read with libxkbcommon. Runs on the display thread,
// under the Screen lock, inside the window's dispatch.

#include "input/wayland/wayland_events.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <memory>
#include <optional>

#include "display/wayland/geometry.h"
#include "input/input_events.h"
#include "input/keys.h"
#include "input/wayland/xkb_keys.h"

namespace pizzadrop::wayland_input {
namespace {

using Clock = std::chrono::steady_clock;

// A wheel without click steps (a touchpad, a free-spinning wheel) turns one
// step for this much of its axis, the distance compositors give one click.
constexpr double kAxisPerStep = 15.0;

wl_seat* seat = nullptr;
wl_pointer* pointer = nullptr;
wl_keyboard* keyboard = nullptr;
wl_surface* windowSurface = nullptr;
wl_surface* cursorSurface = nullptr;
int cursorHotspotX = 0;
int cursorHotspotY = 0;
std::uint32_t enterSerial = 0;  // of the pointer's last entry into the window
int pointerNumerator = 120;
int pointerFactor = 1;

std::unique_ptr<CodePage437> codePage;  // made with each window
xkb_context* xkbContext = nullptr;
xkb_keymap* keymap = nullptr;
xkb_state* xkbState = nullptr;
bool keyboardFocused = false;  // the window's surface has the keyboard
bool fullScreenKey = false;

// The compositor's repeat: presses a second (0: none) after the delay.
int repeatRate = 25;
int repeatDelayMs = 600;
struct HeldKey {
    std::uint32_t code = 0;
    XkbKeyPress press;
    Clock::time_point next;
};
std::optional<HeldKey> held;

// The wheel's steps in the pointer frame being read, and the continuous
// axis carried over between frames.
struct Wheel {
    int discrete[2] = {0, 0};
    bool hadDiscrete[2] = {false, false};
    double value[2] = {0, 0};
    double carried[2] = {0, 0};
};
Wheel wheel;

int buttonBit(std::uint32_t button) {
    switch (button) {
        case BTN_LEFT: return 1;
        case BTN_RIGHT: return 2;
        case BTN_MIDDLE: return 4;
        case BTN_SIDE: return 8;
        case BTN_EXTRA: return 16;
        default: return 0;
    }
}

// Surface positions to Screen pixels, by the floor rule; kept as unsigned
// 16-bit values, as on the other desktops.
int clientCoordinate(wl_fixed_t v) {
    return static_cast<std::uint16_t>(display::wayland::screenCoordinate(v, pointerNumerator, pointerFactor));
}

void post(const XkbKeyPress& press) {
    if (!codePage) return;
    for (const int code : codesForPress(press, *codePage)) postKey(code);
}

void dropKeymap() {
    if (xkbState) xkb_state_unref(xkbState);
    if (keymap) xkb_keymap_unref(keymap);
    xkbState = nullptr;
    keymap = nullptr;
}

// The pointer.

void pointerEnter(void*, wl_pointer* which, std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    MouseState& mouse = mouseState();
    mouse.inside = surface && surface == windowSurface;
    if (!mouse.inside) return;
    enterSerial = serial;
    // A client shows the pointer's picture over its surfaces itself.
    if (cursorSurface) wl_pointer_set_cursor(which, serial, cursorSurface, cursorHotspotX, cursorHotspotY);
    mouse.x = clientCoordinate(x);
    mouse.y = clientCoordinate(y);
}

void pointerLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) { mouseState().inside = false; }

void pointerMotion(void*, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    MouseState& mouse = mouseState();
    if (!mouse.inside) return;
    mouse.x = clientCoordinate(x);
    mouse.y = clientCoordinate(y);
}

// A button held keeps the pointer's events coming to the window until its
// release, wherever the pointer goes: the compositor's own grab.
void pointerButton(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state) {
    MouseState& mouse = mouseState();
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) {
        if (mouse.inside) mouse.buttons |= buttonBit(button);
    } else {
        mouse.buttons &= ~buttonBit(button);
    }
}

void pointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t axis, wl_fixed_t value) {
    if (axis > 1) return;
    wheel.value[axis] += wl_fixed_to_double(value);
}

void pointerAxisDiscrete(void*, wl_pointer*, std::uint32_t axis, std::int32_t steps) {
    if (axis > 1) return;
    wheel.discrete[axis] += steps;
    wheel.hadDiscrete[axis] = true;
}

// A frame ends the events of one moment: the wheel turns by its click
// steps, or by its distance where it has none. Down and left are positive
// on the axis; the wheel counts up (away from the user) and right.
void pointerFrame(void*, wl_pointer*) {
    MouseState& mouse = mouseState();
    for (int axis = 0; axis < 2; ++axis) {
        int steps = 0;
        if (wheel.hadDiscrete[axis]) {
            steps = wheel.discrete[axis];
            wheel.carried[axis] = 0;
        } else if (wheel.value[axis] != 0) {
            wheel.carried[axis] += wheel.value[axis];
            steps = static_cast<int>(wheel.carried[axis] / kAxisPerStep);
            wheel.carried[axis] -= steps * kAxisPerStep;
        }
        wheel.discrete[axis] = 0;
        wheel.hadDiscrete[axis] = false;
        wheel.value[axis] = 0;
        if (steps == 0 || !mouse.inside) continue;
        if (axis == WL_POINTER_AXIS_VERTICAL_SCROLL)
            mouse.wheel -= steps;
        else
            mouse.horizontalWheel += steps;
    }
}

void pointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void pointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
// Not sent at the seat's version, which has the click steps instead.
void pointerAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

const wl_pointer_listener pointerListener{
    .enter = pointerEnter,
    .leave = pointerLeave,
    .motion = pointerMotion,
    .button = pointerButton,
    .axis = pointerAxis,
    .frame = pointerFrame,
    .axis_source = pointerAxisSource,
    .axis_stop = pointerAxisStop,
    .axis_discrete = pointerAxisDiscrete,
    .axis_value120 = pointerAxisValue120,
};

// The keyboard.

void keyboardKeymap(void*, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
    dropKeymap();
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && xkbContext) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            keymap = xkb_keymap_new_from_buffer(xkbContext, static_cast<const char*>(text), size - 1,
                                                XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            munmap(text, size);
        }
        if (keymap) xkbState = xkb_state_new(keymap);
        if (!xkbState) dropKeymap();
    }
    close(fd);
}

void keyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
    keyboardFocused = surface && surface == windowSurface;
    held.reset();
}

void keyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {
    keyboardFocused = false;
    held.reset();
}

void keyboardKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t code, std::uint32_t state) {
    if (held && held->code == code) held.reset();
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED || !keyboardFocused || !xkbState) return;
    const XkbKeyPress press = readPress(xkbState, code);
    if (isFullScreenKey(press)) {
        fullScreenKey = true;
        return;
    }
    post(press);
    // The last key pressed repeats while it is held, as on X11.
    if (repeatRate > 0 && xkb_keymap_key_repeats(keymap, code + 8))
        held = HeldKey{code, press, Clock::now() + std::chrono::milliseconds(repeatDelayMs)};
    else
        held.reset();
}

void keyboardModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                       std::uint32_t locked, std::uint32_t group) {
    if (xkbState) xkb_state_update_mask(xkbState, depressed, latched, locked, 0, 0, group);
}

void keyboardRepeatInfo(void*, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
    repeatRate = rate > 0 ? rate : 0;
    repeatDelayMs = delay > 0 ? delay : 0;
    if (repeatRate == 0) held.reset();
}

const wl_keyboard_listener keyboardListener{
    .keymap = keyboardKeymap,
    .enter = keyboardEnter,
    .leave = keyboardLeave,
    .key = keyboardKey,
    .modifiers = keyboardModifiers,
    .repeat_info = keyboardRepeatInfo,
};

// The seat.

void seatCapabilities(void*, wl_seat* which, std::uint32_t capabilities) {
    const bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    const bool hasKeyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (hasPointer && !pointer) {
        pointer = wl_seat_get_pointer(which);
        wl_pointer_add_listener(pointer, &pointerListener, nullptr);
    } else if (!hasPointer && pointer) {
        wl_pointer_release(pointer);
        pointer = nullptr;
        mouseState().inside = false;
    }
    if (hasKeyboard && !keyboard) {
        keyboard = wl_seat_get_keyboard(which);
        wl_keyboard_add_listener(keyboard, &keyboardListener, nullptr);
    } else if (!hasKeyboard && keyboard) {
        wl_keyboard_release(keyboard);
        keyboard = nullptr;
        keyboardFocused = false;
        held.reset();
        dropKeymap();
    }
}

void seatName(void*, wl_seat*, const char*) {}

const wl_seat_listener seatListener{.capabilities = seatCapabilities, .name = seatName};

}  // namespace

void beginWindowInput() {
    codePage = std::make_unique<CodePage437>();
    mouseState().inside = false;
    fullScreenKey = false;
}

void endWindowInput() {
    codePage.reset();
    held.reset();
    windowSurface = nullptr;
    mouseState().inside = false;
}

void clearMouseButtons() {
    mouseState().buttons = 0;
    held.reset();
}

void attachSeat(wl_seat* which) {
    seat = which;
    if (!xkbContext) xkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    wl_seat_add_listener(seat, &seatListener, nullptr);
}

void detachSeat() {
    if (pointer) wl_pointer_release(pointer);
    if (keyboard) wl_keyboard_release(keyboard);
    pointer = nullptr;
    keyboard = nullptr;
    keyboardFocused = false;
    held.reset();
    dropKeymap();
    if (xkbContext) xkb_context_unref(xkbContext);
    xkbContext = nullptr;
    seat = nullptr;
}

void setWindowSurface(wl_surface* surface) {
    windowSurface = surface;
    keyboardFocused = false;  // a new surface has the keyboard when the compositor says so
    held.reset();
    mouseState().inside = false;
}

void setCursor(wl_surface* cursor, int hotspotX, int hotspotY) {
    cursorSurface = cursor;
    cursorHotspotX = hotspotX;
    cursorHotspotY = hotspotY;
    if (pointer && cursor && mouseState().inside) wl_pointer_set_cursor(pointer, enterSerial, cursor, hotspotX, hotspotY);
}

void setPointerScale(int numerator, int factor) {
    pointerNumerator = numerator > 0 ? numerator : 120;
    pointerFactor = factor > 0 ? factor : 1;
}

// A pass that comes late posts the repeats it missed, but never more than a
// pass's worth at once (the key queue holds 15 codes).
void repeatHeldKey() {
    if (!held || repeatRate == 0) return;
    constexpr int kMostAPass = 4;
    const auto now = Clock::now();
    const auto interval = std::chrono::microseconds(1000000 / repeatRate);
    for (int posted = 0; held->next <= now; ++posted) {
        if (posted == kMostAPass) {
            held->next = now + interval;
            break;
        }
        post(held->press);
        held->next += interval;
    }
}

bool takeFullScreenKey() {
    const bool pressed = fullScreenKey;
    fullScreenKey = false;
    return pressed;
}

}  // namespace pizzadrop::wayland_input
