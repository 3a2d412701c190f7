// Windows' window messages turned into the mouse state and key codes that
// the polls read. Runs on the display thread, under the Screen lock.

#include "input/win32/win32_events.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "display/scale.h"
#include "input/input_events.h"

namespace pizzadrop {
namespace {

std::unique_ptr<CodePage437> codePage;  // made with each window
bool trackingLeave = false;             // a leave notification is asked for
wchar_t pendingHighSurrogate = 0;       // the first half of a character beyond U+FFFF
int pointerFactor = 1;                  // device pixels a Screen pixel spans

constexpr LPARAM kExtendedBit = LPARAM{1} << 24;  // of a key message's lParam

int repeatCount(LPARAM lParam) { return static_cast<int>(lParam & 0xFFFF); }

bool held(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

// The character that the layout gives a key without modifiers; a dead key's
// comes with the top bit set, which is not part of it.
char32_t plainCharacter(unsigned virtualKey) {
    return static_cast<char32_t>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_CHAR) & 0x7FFFFFFFu);
}

// What the press types with the modifiers held, asked of the layout. Asking
// moves a layout's dead-key state on, so only the two keys that have both a
// character and a code in the key table are asked about; the others type
// their own character or none.
char32_t typedCharacter(Key key, unsigned virtualKey, LPARAM lParam, char32_t character) {
    if (key != Key::Tab && key != Key::Digit2) return character;
    BYTE state[256];
    if (!GetKeyboardState(state)) return character;
    wchar_t typed[4] = {};
    const int n = ToUnicode(virtualKey, static_cast<UINT>((lParam >> 16) & 0xFF), state, typed, 4, 0);
    return n == 1 ? static_cast<char32_t>(typed[0]) : 0;
}

void postTimes(int code, int times) {
    for (int i = 0; i < times; ++i) postKey(code);
}

void encodeUtf8(char32_t c, char* out) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | c >> 6);
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | c >> 12);
        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | c >> 18);
        *out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    *out = '\0';
}

int buttonBit(UINT message) {
    switch (message) {
        case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_LBUTTONUP: return 1;
        case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: case WM_RBUTTONUP: return 2;
        case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: case WM_MBUTTONUP: return 4;
        default: return 0;
    }
}

// The Screen pixel under a device pixel is the one whose f × f block holds
// it. Positions are kept as unsigned 16-bit values: a point left of or
// above the client area becomes large, and is never reported since inside
// is false. A message's position is a signed 16-bit word, negative there
// while the pointer is captured.
int clientCoordinate(WORD v) {
    return static_cast<std::uint16_t>(display::screenPixel(static_cast<std::int16_t>(v), pointerFactor));
}

int screenPixelOf(LONG device) { return display::screenPixel(device, pointerFactor); }

}  // namespace

Key keyForVirtualKey(unsigned virtualKey, bool extended) {
    // Without the extended flag the navigation keys are the keypad's, as Num
    // Lock off makes them.
    const auto either = [extended](Key block, Key keypad) { return extended ? block : keypad; };
    if (virtualKey >= VK_F1 && virtualKey <= VK_F12)
        return static_cast<Key>(static_cast<unsigned>(Key::F1) + (virtualKey - VK_F1));
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9)
        return static_cast<Key>(static_cast<unsigned>(Key::Keypad0) + (virtualKey - VK_NUMPAD0));
    switch (virtualKey) {
        case VK_HOME: return either(Key::Home, Key::Keypad7);
        case VK_UP: return either(Key::Up, Key::Keypad8);
        case VK_PRIOR: return either(Key::PageUp, Key::Keypad9);
        case VK_LEFT: return either(Key::Left, Key::Keypad4);
        case VK_CLEAR: return Key::Keypad5;
        case VK_RIGHT: return either(Key::Right, Key::Keypad6);
        case VK_END: return either(Key::End, Key::Keypad1);
        case VK_DOWN: return either(Key::Down, Key::Keypad2);
        case VK_NEXT: return either(Key::PageDown, Key::Keypad3);
        case VK_INSERT: return either(Key::Insert, Key::Keypad0);
        case VK_DELETE: return either(Key::Delete, Key::KeypadDecimal);
        case VK_DECIMAL: return Key::KeypadDecimal;
        case VK_DIVIDE: return Key::KeypadDivide;
        case VK_RETURN: return either(Key::KeypadEnter, Key::Enter);
        case VK_TAB: return Key::Tab;
        case VK_ESCAPE: return Key::Escape;
        case VK_BACK: return Key::Backspace;
        case '2': return Key::Digit2;
        default: return Key::Other;
    }
}

int virtualKeyCode(const VirtualKeyPress& press) {
    if (press.alt || press.virtualKey == VK_F10) return 0;  // Alt belongs to the window
    return extendedCode(keyForVirtualKey(press.virtualKey, press.extended), press.shift, press.ctrl,
                        press.typed == press.character);
}

int characterByte(const CodePage437& codePage, char32_t character) {
    if (character == 0) return 0;  // a character message that carries none
    if (character >= 0xD800 && character <= 0xDFFF) character = 0xFFFD;  // half a pair: no character
    char utf8[5];
    encodeUtf8(character, utf8);
    int byte = 0;
    codePage.convert(utf8, [&byte](int b) { byte = b; });
    return byte;
}

void win32_input::beginWindowInput() {
    codePage = std::make_unique<CodePage437>();
    trackingLeave = false;
    pendingHighSurrogate = 0;
}

void win32_input::endWindowInput() {
    codePage.reset();
    ReleaseCapture();
}

void setPointerFactor(int factor) { pointerFactor = std::max(factor, 1); }

void notePointer(HWND window, int width, int height) {
    POINT p{};
    MouseState& mouse = mouseState();
    if (!window || !GetCursorPos(&p) || !ScreenToClient(window, &p)) {
        mouse.inside = false;
        return;
    }
    const int x = screenPixelOf(p.x);
    const int y = screenPixelOf(p.y);
    mouse.inside = x >= 0 && y >= 0 && x < width && y < height;
}

void win32_input::clearMouseButtons() {
    mouseState().buttons = 0;
    ReleaseCapture();
}

bool handleInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    MouseState& mouse = mouseState();
    result = 0;
    switch (message) {
        case WM_MOUSEMOVE:
            mouse.x = clientCoordinate(LOWORD(lParam));
            mouse.y = clientCoordinate(HIWORD(lParam));
            if (!trackingLeave) {
                // Asked again after each departure: Windows says it once.
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
                trackingLeave = TrackMouseEvent(&track) != FALSE;
            }
            return true;
        case WM_MOUSELEAVE:
            trackingLeave = false;  // inside is already worked out afresh
            return true;
        case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK:
            mouse.buttons |= buttonBit(message);
            // Held buttons keep the pointer: moves and the release come to us
            // even outside the window.
            SetCapture(window);
            return true;
        case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP:
            mouse.buttons &= ~buttonBit(message);
            if (mouse.buttons == 0) ReleaseCapture();
            return true;
        case WM_XBUTTONDOWN: case WM_XBUTTONDBLCLK:
        case WM_XBUTTONUP: {
            const WORD keys = GET_KEYSTATE_WPARAM(wParam);
            const bool down = message != WM_XBUTTONUP;
            if (down) {
                if (keys & MK_XBUTTON1) mouse.buttons |= 8;
                if (keys & MK_XBUTTON2) mouse.buttons |= 16;
            } else {
                if (!(keys & MK_XBUTTON1)) mouse.buttons &= ~8;
                if (!(keys & MK_XBUTTON2)) mouse.buttons &= ~16;
            }
            result = TRUE;  // the extra buttons' messages say they were handled so
            return true;
        }
        case WM_MOUSEWHEEL:
            mouse.wheel += GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? 1 : -1;
            return true;
        case WM_MOUSEHWHEEL:
            mouse.horizontalWheel += GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? 1 : -1;
            return true;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            VirtualKeyPress press;
            press.virtualKey = static_cast<unsigned>(wParam);
            press.extended = (lParam & kExtendedBit) != 0;
            press.shift = held(VK_SHIFT);
            press.ctrl = held(VK_CONTROL);
            press.alt = message == WM_SYSKEYDOWN || held(VK_MENU);
            press.character = plainCharacter(press.virtualKey);
            press.typed = typedCharacter(keyForVirtualKey(press.virtualKey, press.extended), press.virtualKey,
                                         lParam, press.character);
            if (const int code = virtualKeyCode(press); code != 0) postTimes(code, repeatCount(lParam));
            // System keys go on to Windows: Alt with Space opens the window menu.
            return message == WM_KEYDOWN;
        }
        case WM_CHAR: {
            auto unit = static_cast<char32_t>(wParam & 0xFFFF);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                pendingHighSurrogate = static_cast<wchar_t>(unit);  // the character follows with its second half
                return true;
            }
            if (unit >= 0xDC00 && unit <= 0xDFFF && pendingHighSurrogate != 0)
                unit = 0x10000 + ((static_cast<char32_t>(pendingHighSurrogate) - 0xD800) << 10) + (unit - 0xDC00);
            pendingHighSurrogate = 0;
            postTimes(codePage ? characterByte(*codePage, unit) : 0, repeatCount(lParam));
            return true;
        }
        case WM_SYSCHAR:
            // Alt with a key types nothing. Alt with Space goes on to open the
            // window menu.
            return wParam != ' ';
        default:
            return false;
    }
}

}  // namespace pizzadrop
