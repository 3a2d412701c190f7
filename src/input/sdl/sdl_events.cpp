// SDL's window events turned into the mouse state and key codes that the
// polls read. Runs on the display thread, under the Screen lock.

#include <SDL.h>

#include <memory>

#include "display/scale.h"
#include "input/input_events.h"
#include "input/sdl/sdl_events.h"
#include "input/keys.h"

namespace pizzadrop::sdl_input {
namespace {

// While this is null, text events post nothing; the SDL_TEXTINPUT case below tests it.
std::unique_ptr<CodePage437> codePage;  // made with each window

// Goes by scancode, the key's place on the keyboard, not by the layout. Keys not listed become
// Other, which has no row in the extended-key table.
Key keyFor(SDL_Scancode scancode) {
    switch (scancode) {
        case SDL_SCANCODE_F1: return Key::F1;
        case SDL_SCANCODE_F2: return Key::F2;
        case SDL_SCANCODE_F3: return Key::F3;
        case SDL_SCANCODE_F4: return Key::F4;
        case SDL_SCANCODE_F5: return Key::F5;
        case SDL_SCANCODE_F6: return Key::F6;
        case SDL_SCANCODE_F7: return Key::F7;
        case SDL_SCANCODE_F8: return Key::F8;
        case SDL_SCANCODE_F9: return Key::F9;
        case SDL_SCANCODE_F10: return Key::F10;
        case SDL_SCANCODE_F11: return Key::F11;
        case SDL_SCANCODE_F12: return Key::F12;
        case SDL_SCANCODE_HOME: return Key::Home;
        case SDL_SCANCODE_UP: return Key::Up;
        case SDL_SCANCODE_PAGEUP: return Key::PageUp;
        case SDL_SCANCODE_LEFT: return Key::Left;
        case SDL_SCANCODE_RIGHT: return Key::Right;
        case SDL_SCANCODE_END: return Key::End;
        case SDL_SCANCODE_DOWN: return Key::Down;
        case SDL_SCANCODE_PAGEDOWN: return Key::PageDown;
        case SDL_SCANCODE_INSERT: return Key::Insert;
        case SDL_SCANCODE_DELETE: return Key::Delete;
        case SDL_SCANCODE_KP_0: return Key::Keypad0;
        case SDL_SCANCODE_KP_1: return Key::Keypad1;
        case SDL_SCANCODE_KP_2: return Key::Keypad2;
        case SDL_SCANCODE_KP_3: return Key::Keypad3;
        case SDL_SCANCODE_KP_4: return Key::Keypad4;
        case SDL_SCANCODE_KP_5: return Key::Keypad5;
        case SDL_SCANCODE_KP_6: return Key::Keypad6;
        case SDL_SCANCODE_KP_7: return Key::Keypad7;
        case SDL_SCANCODE_KP_8: return Key::Keypad8;
        case SDL_SCANCODE_KP_9: return Key::Keypad9;
        case SDL_SCANCODE_KP_PERIOD: return Key::KeypadDecimal;
        case SDL_SCANCODE_KP_DIVIDE: return Key::KeypadDivide;
        case SDL_SCANCODE_KP_ENTER: return Key::KeypadEnter;
        case SDL_SCANCODE_TAB: return Key::Tab;
        case SDL_SCANCODE_RETURN: return Key::Enter;
        case SDL_SCANCODE_ESCAPE: return Key::Escape;
        case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
        case SDL_SCANCODE_2: return Key::Digit2;
        default: return Key::Other;
    }
}

KeyPress pressFor(const SDL_Keysym& keysym) {
    KeyPress press;
    press.key = keyFor(keysym.scancode);
    // SDL's key code is the layout's unmodified character for character keys.
    const bool isCharacter = (keysym.sym & SDLK_SCANCODE_MASK) == 0;
    // The keypad's Enter has a masked key code, so it is given '\r' here to post 13 as the main
    // Enter does.
    press.character = press.key == Key::KeypadEnter ? U'\r'
                      : isCharacter                 ? static_cast<char32_t>(keysym.sym)
                                                    : 0;
    press.shift = (keysym.mod & KMOD_SHIFT) != 0;
    press.ctrl = (keysym.mod & KMOD_CTRL) != 0;
    press.alt = (keysym.mod & KMOD_ALT) != 0;
    return press;
}

// An unknown button gives 0, so the press and release below leave the buttons unchanged.
int buttonBit(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return 1;
        case SDL_BUTTON_RIGHT: return 2;
        case SDL_BUTTON_MIDDLE: return 4;
        case SDL_BUTTON_X1: return 8;
        case SDL_BUTTON_X2: return 16;
        default: return 0;
    }
}

// Positions are kept as unsigned 16-bit values: a point left of or above the
// client area becomes large, and is never reported since inside is false.
int clientCoordinate(Sint32 v) { return static_cast<std::uint16_t>(v); }

}  // namespace

void beginWindowInput() { codePage = std::make_unique<CodePage437>(); }

// Capture is let go here too, in case the window goes while a button is held.
void endWindowInput() {
    codePage.reset();
    SDL_CaptureMouse(SDL_FALSE);
}

// Sets only inside; x and y come from motion events. Inside needs the pointer's focus on this very
// window and a position within the client area in Screen pixels. With factor 2 and clientWidth
// 320, device x 639 is Screen 319, inside, and device x 640 is Screen 320, outside. A null window
// is never inside.
void notePointer(SDL_Window* window, int clientWidth, int clientHeight, int factor) {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);  // relative to the window under the pointer
    x = display::screenPixel(x, factor);
    y = display::screenPixel(y, factor);
    MouseState& mouse = mouseState();
    mouse.inside = window && SDL_GetMouseFocus() == window && x >= 0 && y >= 0 && x < clientWidth &&
                   y < clientHeight;
}

// Capture is released here as well, because no button is left to release it on a later button-up.
void clearMouseButtons() {
    mouseState().buttons = 0;
    SDL_CaptureMouse(SDL_FALSE);
}

void handleInputEvent(const SDL_Event& event, int factor) {
    MouseState& mouse = mouseState();
    switch (event.type) {
        case SDL_MOUSEMOTION:
            // Scaled first, then made unsigned 16-bit, so device x −1 comes out as 65535.
            mouse.x = clientCoordinate(display::screenPixel(event.motion.x, factor));
            mouse.y = clientCoordinate(display::screenPixel(event.motion.y, factor));
            break;
        case SDL_MOUSEBUTTONDOWN:
            mouse.buttons |= buttonBit(event.button.button);
            // Held buttons keep the pointer: moves and the release come to us
            // even outside the window.
            SDL_CaptureMouse(SDL_TRUE);
            break;
        case SDL_MOUSEBUTTONUP:
            mouse.buttons &= ~buttonBit(event.button.button);
            // Capture is kept until the last held button comes up: with left and right held,
            // releasing left keeps it.
            if (mouse.buttons == 0) SDL_CaptureMouse(SDL_FALSE);
            break;
        case SDL_MOUSEWHEEL: {
            // Each wheel event counts one step whatever its size, so y = 3 adds 1. A flipped
            // direction turns the sign around first.
            const int sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            if (event.wheel.y != 0) mouse.wheel += (event.wheel.y * sign > 0) ? 1 : -1;
            if (event.wheel.x != 0) mouse.horizontalWheel += (event.wheel.x * sign > 0) ? 1 : -1;
            break;
        }
        case SDL_KEYDOWN: {
            // A key press posts at most two codes, its extended code and then a control character.
            // Printable characters come only from the SDL_TEXTINPUT case.
            const PostedCodes posted = translateKeyPress(pressFor(event.key.keysym));
            for (int i = 0; i < posted.count; ++i) postKey(posted.codes[static_cast<std::size_t>(i)]);
            break;
        }
        case SDL_TEXTINPUT:
            // The modifiers are read at the moment the text event is handled, not at the key's
            // press.
            if (SDL_GetModState() & KMOD_ALT) break;  // Alt combinations type nothing
            // Each UTF-8 character of the text posts one code page 437 byte.
            if (codePage) codePage->convert(event.text.text, [](int byte) { postKey(byte); });
            break;
        default:
            break;
    }
}

}  // namespace pizzadrop::sdl_input
