// The Wayland keyboard's translation: what the layout says of a press
// (its keysym without modifiers, its text, the modifiers) to the codes it
// posts. First as plain data, then through libxkbcommon's own layouts, so
// that what xkb types for a press is xkb's and not ours.

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <string>
#include <vector>

#include "input/keys.h"
#include "input/wayland/xkb_keys.h"

namespace pizzadrop::wayland_input {
namespace {

// Uses the same packing as the posted extended codes: ext(72) = 72 * 256 + 255 = 18687, which is
// Up's.
constexpr int ext(int n) { return n * 256 + 255; }

// These are bit flags, so Shift | Ctrl is 3, and pressOf tests each bit on its own.
enum Mods : unsigned { None = 0, Shift = 1, Ctrl = 2, Alt = 4 };

// code is the evdev key code, keysym is the layout's symbol for the key without modifiers, and
// text is the UTF-8 the layout types with the modifiers held.
struct PressCase {
    const char* name;
    std::uint32_t code;
    std::uint32_t keysym;
    const char* text;
    unsigned mods;
    std::vector<int> posted;
};

// Turns the mods bit set into the three booleans that XkbKeyPress takes.
XkbKeyPress pressOf(const PressCase& c) {
    return XkbKeyPress{c.code, c.keysym, c.text, (c.mods & Shift) != 0, (c.mods & Ctrl) != 0, (c.mods & Alt) != 0};
}

// codesForPress posts a key's extended code first, then its text through code page 437. Ctrl+a's
// \x01 is posted once, Alt drops the text, and keypad 7 with Num Lock on posts ext(71) and '7'.
// Ctrl+2's empty text still posts 0, and two characters post two bytes. The last two cases put
// keys at unexpected codes, and the keysym alone picks the code.
TEST(WaylandKeys, PostsTheKeysCodesThenItsPrintableTextInCodePage437) {
    const PressCase cases[] = {
        {"a", KEY_A, XKB_KEY_a, "a", None, {'a'}},
        {"Shift+a types A", KEY_A, XKB_KEY_a, "A", Shift, {'A'}},
        {"Ctrl+a is 1 once, not its text too", KEY_A, XKB_KEY_a, "\x01", Ctrl, {1}},
        {"Alt+a types nothing", KEY_A, XKB_KEY_a, "a", Alt, {}},
        {"space", KEY_SPACE, XKB_KEY_space, " ", None, {' '}},
        {"Escape", KEY_ESC, XKB_KEY_Escape, "\x1b", None, {27}},
        {"Enter", KEY_ENTER, XKB_KEY_Return, "\r", None, {13}},
        {"keypad Enter", KEY_KPENTER, XKB_KEY_KP_Enter, "\r", None, {13}},
        {"Backspace", KEY_BACKSPACE, XKB_KEY_BackSpace, "\b", None, {8}},
        {"Tab", KEY_TAB, XKB_KEY_Tab, "\t", None, {9}},
        {"Shift+Tab", KEY_TAB, XKB_KEY_Tab, "\t", Shift, {ext(15), 9}},
        {"Delete types nothing", KEY_DELETE, XKB_KEY_Delete, "\x7f", None, {ext(83)}},
        {"F1", KEY_F1, XKB_KEY_F1, "", None, {ext(59)}},
        {"Shift+F1", KEY_F1, XKB_KEY_F1, "", Shift, {ext(84)}},
        {"F10 belongs to the window", KEY_F10, XKB_KEY_F10, "", None, {}},
        {"Up", KEY_UP, XKB_KEY_Up, "", None, {ext(72)}},
        {"Page Down", KEY_PAGEDOWN, XKB_KEY_Next, "", None, {ext(81)}},
        {"keypad 7, Num Lock off", KEY_KP7, XKB_KEY_KP_Home, "", None, {ext(71)}},
        {"keypad 7, Num Lock on, types 7 too", KEY_KP7, XKB_KEY_KP_Home, "7", None, {ext(71), '7'}},
        {"Ctrl+keypad /", KEY_KPSLASH, XKB_KEY_KP_Divide, "\x1f", Ctrl, {ext(149)}},
        {"keypad / alone types its character", KEY_KPSLASH, XKB_KEY_KP_Divide, "/", None, {'/'}},
        {"Ctrl+2 is NUL", KEY_2, XKB_KEY_2, "", Ctrl, {0}},
        {"Ctrl+3 is Escape's character", KEY_3, XKB_KEY_3, "\x1b", Ctrl, {27}},
        {"Ctrl+1 types its digit", KEY_1, XKB_KEY_1, "1", Ctrl, {'1'}},
        {"e acute", KEY_2, XKB_KEY_eacute, "\xc3\xa9", None, {0x82}},
        {"a character code page 437 lacks", KEY_E, XKB_KEY_EuroSign, "\xe2\x82\xac", None, {'?'}},
        {"two characters from one press", KEY_A, XKB_KEY_a, "a\xc3\xa9", None, {'a', 0x82}},
        // Virtual keyboards number their keys as they please: the keysym
        // says which key it is.
        {"Escape at another key code", 30, XKB_KEY_Escape, "\x1b", None, {27}},
        {"Up at another key code", 2, XKB_KEY_Up, "", None, {ext(72)}},
    };
    // The result is compared as a whole vector, so an extra or a missing code fails the case.
    const CodePage437 codePage;
    for (const PressCase& c : cases) EXPECT_EQ(codesForPress(pressOf(c), codePage), c.posted) << c.name;
}

// Alt with Return or with keypad Enter switches to full screen. The third call shows that the
// keysym decides and not key code 1. Enter without Alt does not count, and neither does Alt with
// another key.
TEST(WaylandKeys, AltWithEitherEnterIsTheFullScreenSwitch) {
    EXPECT_TRUE(isFullScreenKey(pressOf({"", KEY_ENTER, XKB_KEY_Return, "\r", Alt, {}})));
    EXPECT_TRUE(isFullScreenKey(pressOf({"", KEY_KPENTER, XKB_KEY_KP_Enter, "\r", Alt, {}})));
    EXPECT_TRUE(isFullScreenKey(pressOf({"", 1, XKB_KEY_Return, "\r", Alt, {}})));
    EXPECT_FALSE(isFullScreenKey(pressOf({"", KEY_ENTER, XKB_KEY_Return, "\r", None, {}})));
    EXPECT_FALSE(isFullScreenKey(pressOf({"", KEY_ESC, XKB_KEY_Escape, "\x1b", Alt, {}})));
}

// A layout of the system's keyboard configuration, with the modifiers held
// as the compositor would set them.
class XkbLayout {
public:
    // Compiles the layout with the evdev rules, the pc105 model and an empty variant. If the
    // keymap fails to compile, state_ stays null and ready() reports it.
    explicit XkbLayout(const char* layout, const char* options = "") {
        context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const xkb_rule_names names{"evdev", "pc105", layout, "", options};
        keymap_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (keymap_) state_ = xkb_state_new(keymap_);
    }
    // Drops references in the reverse order of creation, and the null checks cover a keymap that
    // never compiled.
    ~XkbLayout() {
        if (state_) xkb_state_unref(state_);
        if (keymap_) xkb_keymap_unref(keymap_);
        xkb_context_unref(context_);
    }
    // Copying is deleted because each object unrefs its pointers on destruction, so a copy would
    // drop them twice.
    XkbLayout(const XkbLayout&) = delete;
    XkbLayout& operator=(const XkbLayout&) = delete;

    bool ready() const { return state_ != nullptr; }

    // The codes a press of the key posts with these modifier keys held.
    std::vector<int> press(std::uint32_t code, const std::vector<std::uint32_t>& held, const CodePage437& codePage) {
        // xkb numbers keys as evdev codes plus 8. The held keys go down before the read so that
        // the state's modifiers include them.
        for (const std::uint32_t key : held) xkb_state_update_key(state_, key + 8, XKB_KEY_DOWN);
        // The pressed key is passed as its plain evdev code, with the state carrying the held
        // modifiers.
        std::vector<int> codes = codesForPress(readPress(state_, code), codePage);
        // One state serves every case of a layout, so the held keys must come up again or they
        // would leak into the next press.
        for (const std::uint32_t key : held) xkb_state_update_key(state_, key + 8, XKB_KEY_UP);
        return codes;
    }

private:
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
};

// held lists the evdev codes of modifier keys kept down during the press, in the order they go
// down.
struct LayoutCase {
    const char* name;
    std::uint32_t code;
    std::vector<std::uint32_t> held;
    std::vector<int> posted;
};

TEST(WaylandKeys, ThroughXkbsOwnLayouts) {
    const CodePage437 codePage;
    XkbLayout us("us");
    XkbLayout de("de");
    // A machine without xkb's keyboard data skips instead of failing.
    if (!us.ready() || !de.ready()) GTEST_SKIP() << "no xkb keyboard configuration on this machine";
    const LayoutCase usCases[] = {
        {"a", KEY_A, {}, {'a'}},
        {"Shift+a", KEY_A, {KEY_LEFTSHIFT}, {'A'}},
        {"Ctrl+a", KEY_A, {KEY_LEFTCTRL}, {1}},
        {"Ctrl+[", KEY_LEFTBRACE, {KEY_LEFTCTRL}, {27}},
        {"Ctrl+2", KEY_2, {KEY_LEFTCTRL}, {0}},
        {"Alt+x", KEY_X, {KEY_LEFTALT}, {}},
        {"Escape", KEY_ESC, {}, {27}},
        {"Shift+Tab", KEY_TAB, {KEY_LEFTSHIFT}, {ext(15), 9}},
        {"keypad 7", KEY_KP7, {}, {ext(71)}},
        {"Ctrl+F1", KEY_F1, {KEY_LEFTCTRL}, {ext(94)}},
        {"Delete", KEY_DELETE, {}, {ext(83)}},
    };
    for (const LayoutCase& c : usCases) EXPECT_EQ(us.press(c.code, c.held, codePage), c.posted) << "us: " << c.name;
    // German: z and y change places, and the layout has its own letters.
    const LayoutCase deCases[] = {
        {"the y key types z", KEY_Y, {}, {'z'}},
        {"the ; key types o umlaut", KEY_SEMICOLON, {}, {0x94}},
        {"Shift+the ' key types A umlaut", KEY_APOSTROPHE, {KEY_LEFTSHIFT}, {0x8E}},
        {"the - key types sharp s", KEY_MINUS, {}, {0xE1}},
    };
    // The expected bytes are code page 437's: 0x94 for ö, 0x8E for Ä and 0xE1 for ß. These cases
    // therefore check both the layout's text and its conversion.
    for (const LayoutCase& c : deCases) EXPECT_EQ(de.press(c.code, c.held, codePage), c.posted) << "de: " << c.name;
}

}  // namespace
}  // namespace pizzadrop::wayland_input
