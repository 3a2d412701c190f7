#include "input/wayland/xkb_keys.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

namespace pizzadrop::wayland_input {
namespace {

// By the layout's keysym for the key without modifiers: the keypad's keys
// are the keypad's whatever Num Lock says (their first level is the
// navigation keysym). A keyboard's layout may put any keysym at any key
// code, as virtual keyboards do; only the 2 key of the main block is known
// by its place too, since a layout may type another character with it.
Key keyFor(std::uint32_t code, std::uint32_t keysym) {
    switch (keysym) {
        case XKB_KEY_F1: return Key::F1;
        case XKB_KEY_F2: return Key::F2;
        case XKB_KEY_F3: return Key::F3;
        case XKB_KEY_F4: return Key::F4;
        case XKB_KEY_F5: return Key::F5;
        case XKB_KEY_F6: return Key::F6;
        case XKB_KEY_F7: return Key::F7;
        case XKB_KEY_F8: return Key::F8;
        case XKB_KEY_F9: return Key::F9;
        case XKB_KEY_F10: return Key::F10;
        case XKB_KEY_F11: return Key::F11;
        case XKB_KEY_F12: return Key::F12;
        case XKB_KEY_Home: return Key::Home;
        case XKB_KEY_Up: return Key::Up;
        case XKB_KEY_Prior: return Key::PageUp;
        case XKB_KEY_Left: return Key::Left;
        case XKB_KEY_Right: return Key::Right;
        case XKB_KEY_End: return Key::End;
        case XKB_KEY_Down: return Key::Down;
        case XKB_KEY_Next: return Key::PageDown;
        case XKB_KEY_Insert: return Key::Insert;
        case XKB_KEY_Delete: return Key::Delete;
        case XKB_KEY_KP_Insert: case XKB_KEY_KP_0: return Key::Keypad0;
        case XKB_KEY_KP_End: case XKB_KEY_KP_1: return Key::Keypad1;
        case XKB_KEY_KP_Down: case XKB_KEY_KP_2: return Key::Keypad2;
        case XKB_KEY_KP_Next: case XKB_KEY_KP_3: return Key::Keypad3;
        case XKB_KEY_KP_Left: case XKB_KEY_KP_4: return Key::Keypad4;
        case XKB_KEY_KP_Begin: case XKB_KEY_KP_5: return Key::Keypad5;
        case XKB_KEY_KP_Right: case XKB_KEY_KP_6: return Key::Keypad6;
        case XKB_KEY_KP_Home: case XKB_KEY_KP_7: return Key::Keypad7;
        case XKB_KEY_KP_Up: case XKB_KEY_KP_8: return Key::Keypad8;
        case XKB_KEY_KP_Prior: case XKB_KEY_KP_9: return Key::Keypad9;
        case XKB_KEY_KP_Delete: case XKB_KEY_KP_Decimal: case XKB_KEY_KP_Separator: return Key::KeypadDecimal;
        case XKB_KEY_KP_Divide: return Key::KeypadDivide;
        case XKB_KEY_KP_Enter: return Key::KeypadEnter;
        case XKB_KEY_Tab: case XKB_KEY_ISO_Left_Tab: return Key::Tab;
        case XKB_KEY_Return: return Key::Enter;
        case XKB_KEY_Escape: return Key::Escape;
        case XKB_KEY_BackSpace: return Key::Backspace;
        case XKB_KEY_2: return Key::Digit2;
        default: return code == KEY_2 ? Key::Digit2 : Key::Other;
    }
}

bool isKeypad(Key key) { return key >= Key::Keypad0 && key <= Key::KeypadDivide; }

bool startsWithControl(const std::string& text) {
    const auto first = static_cast<unsigned char>(text.empty() ? 0 : text[0]);
    return first < 0x20 || first == 0x7F;
}

}  // namespace

XkbKeyPress readPress(xkb_state* state, std::uint32_t code) {
    XkbKeyPress press;
    press.code = code;
    const xkb_keycode_t key = code + 8;  // xkb counts from the X server's first key code
    const xkb_keysym_t* syms = nullptr;
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state, key);
    if (xkb_keymap_key_get_syms_by_level(xkb_state_get_keymap(state), key, layout, 0, &syms) == 1)
        press.keysym = syms[0];
    char text[64] = {};
    xkb_state_key_get_utf8(state, key, text, sizeof text);
    press.text = text;
    const auto active = [state](const char* name) {
        return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    press.shift = active(XKB_MOD_NAME_SHIFT);
    press.ctrl = active(XKB_MOD_NAME_CTRL);
    press.alt = active(XKB_MOD_NAME_ALT);
    return press;
}

KeyPress keyPressFor(const XkbKeyPress& from) {
    KeyPress press;
    press.key = keyFor(from.code, from.keysym);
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
    return press.alt && (press.keysym == XKB_KEY_Return || press.keysym == XKB_KEY_KP_Enter);
}

}  // namespace pizzadrop::wayland_input
