#include "input/wayland/xkb_keys.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

namespace pizzadrop::wayland_input {
namespace {

// By the key's place, as the keyboard's scan codes: the keypad's keys are
// the keypad's whatever Num Lock says, and the 2 key is the main block's
// whatever the layout types with it.
Key keyFor(std::uint32_t code) {
    switch (code) {
        case KEY_F1: return Key::F1;
        case KEY_F2: return Key::F2;
        case KEY_F3: return Key::F3;
        case KEY_F4: return Key::F4;
        case KEY_F5: return Key::F5;
        case KEY_F6: return Key::F6;
        case KEY_F7: return Key::F7;
        case KEY_F8: return Key::F8;
        case KEY_F9: return Key::F9;
        case KEY_F10: return Key::F10;
        case KEY_F11: return Key::F11;
        case KEY_F12: return Key::F12;
        case KEY_HOME: return Key::Home;
        case KEY_UP: return Key::Up;
        case KEY_PAGEUP: return Key::PageUp;
        case KEY_LEFT: return Key::Left;
        case KEY_RIGHT: return Key::Right;
        case KEY_END: return Key::End;
        case KEY_DOWN: return Key::Down;
        case KEY_PAGEDOWN: return Key::PageDown;
        case KEY_INSERT: return Key::Insert;
        case KEY_DELETE: return Key::Delete;
        case KEY_KP0: return Key::Keypad0;
        case KEY_KP1: return Key::Keypad1;
        case KEY_KP2: return Key::Keypad2;
        case KEY_KP3: return Key::Keypad3;
        case KEY_KP4: return Key::Keypad4;
        case KEY_KP5: return Key::Keypad5;
        case KEY_KP6: return Key::Keypad6;
        case KEY_KP7: return Key::Keypad7;
        case KEY_KP8: return Key::Keypad8;
        case KEY_KP9: return Key::Keypad9;
        case KEY_KPDOT: return Key::KeypadDecimal;
        case KEY_KPSLASH: return Key::KeypadDivide;
        case KEY_KPENTER: return Key::KeypadEnter;
        case KEY_TAB: return Key::Tab;
        case KEY_ENTER: return Key::Enter;
        case KEY_ESC: return Key::Escape;
        case KEY_BACKSPACE: return Key::Backspace;
        case KEY_2: return Key::Digit2;
        default: return Key::Other;
    }
}

bool isKeypad(Key key) { return key >= Key::Keypad0 && key <= Key::KeypadDivide; }

bool startsWithControl(const std::string& text) {
    const auto first = static_cast<unsigned char>(text.empty() ? 0 : text[0]);
    return first < 0x20 || first == 0x7F;
}

}  // namespace

KeyPress keyPressFor(const XkbKeyPress& from) {
    KeyPress press;
    press.key = keyFor(from.code);
    // The keypad's keys type their character through the text alone, as
    // the other window systems' key codes have none for them; Enter is a
    // carriage return wherever it is.
    press.character = press.key == Key::KeypadEnter ? U'\r'
                      : isKeypad(press.key)         ? 0
                                                    : static_cast<char32_t>(xkb_keysym_to_utf32(from.keysym));
    press.shift = from.shift;
    press.ctrl = from.ctrl;
    press.alt = from.alt;
    return press;
}

std::vector<int> codesForPress(const XkbKeyPress& press, const CodePage437& codePage) {
    std::vector<int> codes;
    const PostedCodes posted = translateKeyPress(keyPressFor(press));
    for (int i = 0; i < posted.count; ++i) codes.push_back(posted.codes[static_cast<std::size_t>(i)]);
    if (!press.alt && !startsWithControl(press.text))
        codePage.convert(press.text.c_str(), [&codes](int byte) { codes.push_back(byte); });
    return codes;
}

bool isFullScreenKey(const XkbKeyPress& press) {
    return press.alt && (press.code == KEY_ENTER || press.code == KEY_KPENTER);
}

}  // namespace pizzadrop::wayland_input
