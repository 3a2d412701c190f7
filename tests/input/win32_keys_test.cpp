// The Win32 window's key translation as plain data: a key-down message's
// virtual key, extended flag and modifiers in, the codes it posts out; and
// the character messages' UTF-16 through Windows' own code page 437.

#include <gtest/gtest.h>

#include <string>

#include "input/win32/win32_events.h"

namespace pizzadrop {
namespace {

// Packs a code the way the tests expect a posted value: n times 256 plus 255, so ext(59) is 59 *
// 256 + 255 = 15359; rows that post nothing expect plain 0 instead.
constexpr int ext(int n) { return n * 256 + 255; }

// One row of the translation table: a name that labels any failure, the press fed in, and the
// value virtualKeyCode must give back.
struct VirtualKeyCase {
    const char* name;
    VirtualKeyPress press;
    int posted;  // 0: nothing
};

// Bit flags meant to be combined with |, so Ctrl | Shift is 3; down() tests each bit on its own.
enum Modifiers : unsigned { None = 0, Shift = 1, Ctrl = 2, Alt = 4 };

// Builds a VirtualKeyPress in field order: virtual key, extended flag, the Shift, Ctrl and Alt
// flags, then the two characters. Both characters default to 0, and the rows differ in them only
// where the expected code depends on them, as with Ctrl+Tab and Ctrl+2.
VirtualKeyPress down(unsigned virtualKey, bool extended, unsigned modifiers = None, char32_t character = 0,
                     char32_t typed = 0) {
    // Each flag becomes its own bool, so Ctrl | Shift (3) sets both; the table expects
    // Ctrl+Shift+F1 to post ext(94), Ctrl+F1's value, and not Shift+F1's ext(84).
    return VirtualKeyPress{virtualKey, extended, (modifiers & Shift) != 0, (modifiers & Ctrl) != 0,
                           (modifiers & Alt) != 0, character, typed};
}

TEST(VirtualKeyTranslation, PostsTheBiosCodeOfTheKeyAtItsPlace) {
    const VirtualKeyCase cases[] = {
        {"F1", down(VK_F1, false), ext(59)},
        {"Shift+F1", down(VK_F1, false, Shift), ext(84)},
        {"Ctrl+Shift+F1 takes Ctrl first", down(VK_F1, false, Ctrl | Shift), ext(94)},
        {"F9", down(VK_F9, false), ext(67)},
        {"F11", down(VK_F11, false), ext(133)},
        {"Ctrl+F12", down(VK_F12, false, Ctrl), ext(138)},
        {"F10", down(VK_F10, false), 0},
        {"Alt+F4", down(VK_F4, false, Alt), 0},
        {"Up of the navigation block", down(VK_UP, true), ext(72)},
        {"Shift+Up", down(VK_UP, true, Shift), ext(72)},
        {"Ctrl+Left", down(VK_LEFT, true, Ctrl), ext(115)},
        {"Home", down(VK_HOME, true), ext(71)},
        {"Page Down", down(VK_NEXT, true), ext(81)},
        {"Ctrl+Insert", down(VK_INSERT, true, Ctrl), ext(146)},
        {"Delete", down(VK_DELETE, true), ext(83)},
        // The keypad with Num Lock off sends the navigation keys unflagged.
        {"keypad 8, Num Lock off", down(VK_UP, false), ext(72)},
        {"Shift+keypad 8, Num Lock off", down(VK_UP, false, Shift), 0},
        {"Ctrl+keypad 7, Num Lock off", down(VK_HOME, false, Ctrl), ext(119)},
        {"keypad 5, Num Lock off", down(VK_CLEAR, false), ext(76)},
        {"Ctrl+keypad 5", down(VK_CLEAR, false, Ctrl), ext(143)},
        {"keypad point, Num Lock off", down(VK_DELETE, false), ext(83)},
        {"Shift+keypad point, Num Lock off", down(VK_DELETE, false, Shift), 0},
        // With Num Lock on the keypad's own keys: the code, then the digit.
        {"keypad 8, Num Lock on", down(VK_NUMPAD8, false, None, U'8', U'8'), ext(72)},
        {"keypad 0, Num Lock on", down(VK_NUMPAD0, false, None, U'0', U'0'), ext(82)},
        {"keypad point, Num Lock on", down(VK_DECIMAL, false, None, U'.', U'.'), ext(83)},
        {"keypad /", down(VK_DIVIDE, true, None, U'/', U'/'), 0},
        {"Ctrl+keypad /", down(VK_DIVIDE, true, Ctrl, U'/', 0), ext(149)},
        {"keypad Enter", down(VK_RETURN, true, None, U'\r', U'\r'), 0},
        {"Alt+Enter", down(VK_RETURN, false, Alt, U'\r', U'\r'), 0},
        // Tab and 2 post theirs only when the press types the key's own
        // character.
        {"Tab", down(VK_TAB, false, None, U'\t', U'\t'), 0},
        {"Shift+Tab", down(VK_TAB, false, Shift, U'\t', U'\t'), ext(15)},
        {"Ctrl+Tab, typing nothing", down(VK_TAB, false, Ctrl, U'\t', 0), 0},
        {"Ctrl+Tab, typing Tab", down(VK_TAB, false, Ctrl, U'\t', U'\t'), ext(148)},
        {"Ctrl+2, typing nothing", down('2', false, Ctrl, U'2', 0), 0},
        {"Ctrl+2, typing 2", down('2', false, Ctrl, U'2', U'2'), ext(3)},
        {"Escape", down(VK_ESCAPE, false, None, 0x1B, 0x1B), 0},
        {"a", down('A', false, None, U'A', U'a'), 0},
        {"Alt+a", down('A', false, Alt, U'A', 0), 0},
        {"Shift alone", down(VK_SHIFT, false, Shift), 0},
        {"Num Lock", down(VK_NUMLOCK, true), 0},
    };
    // EXPECT_EQ rather than ASSERT keeps the loop going past a mismatch, so a single run reports
    // every failing row by its name.
    for (const VirtualKeyCase& c : cases) EXPECT_EQ(virtualKeyCode(c.press), c.posted) << c.name;
}

// Each virtual key maps to two Keys chosen only by the extended flag. Enter is the reverse of the
// rest: flagged, it is KeypadEnter; unflagged, it is Enter.
TEST(VirtualKeyTranslation, TheExtendedFlagTellsTheBlockFromTheKeypad) {
    const struct {
        unsigned virtualKey;
        Key block;
        Key keypad;
    } pairs[] = {
        {VK_HOME, Key::Home, Key::Keypad7},   {VK_UP, Key::Up, Key::Keypad8},
        {VK_PRIOR, Key::PageUp, Key::Keypad9}, {VK_LEFT, Key::Left, Key::Keypad4},
        {VK_RIGHT, Key::Right, Key::Keypad6}, {VK_END, Key::End, Key::Keypad1},
        {VK_DOWN, Key::Down, Key::Keypad2},   {VK_NEXT, Key::PageDown, Key::Keypad3},
        {VK_INSERT, Key::Insert, Key::Keypad0}, {VK_DELETE, Key::Delete, Key::KeypadDecimal},
        {VK_RETURN, Key::KeypadEnter, Key::Enter},
    };
    for (const auto& p : pairs) {
        // The virtual key is streamed so that a failure tells which pair broke; the pairs have no
        // names.
        EXPECT_EQ(keyForVirtualKey(p.virtualKey, true), p.block) << p.virtualKey;
        EXPECT_EQ(keyForVirtualKey(p.virtualKey, false), p.keypad) << p.virtualKey;
    }
}

// Each character either maps to a byte in the code page or, when it has no place there, to '?'.
// That covers the euro, characters above U+FFFF and a lone surrogate such as 0xD83C. A character
// of 0 stays 0.
TEST(CharacterMessages, BecomeCodePage437BytesThroughWindows) {
    // Built once and shared by every row; characterByte only reads it, so the rows do not depend
    // on their order.
    const CodePage437 codePage;
    const struct {
        const char* name;
        char32_t character;
        int byte;
    } cases[] = {
        {"a", U'a', 'a'},
        {"Escape", 0x1B, 27},
        {"Ctrl+A", 0x01, 1},
        {"Enter", U'\r', 13},
        {"no character", 0, 0},
        {"e acute", 0xE9, 0x82},
        {"u umlaut", 0xFC, 0x81},
        {"sharp s", 0xDF, 0xE1},
        {"pound", 0xA3, 0x9C},
        {"box corner", 0x2554, 0xC9},
        {"euro, not in the code page", 0x20AC, '?'},
        {"A macron, no look-alike", 0x100, '?'},
        {"beyond U+FFFF", 0x1F355, '?'},
        {"half a pair alone", 0xD83C, '?'},
    };
    // As in the key table, a failure is reported under its row's name and the loop carries on to
    // check the remaining rows.
    for (const auto& c : cases) EXPECT_EQ(characterByte(codePage, c.character), c.byte) << c.name;
}

}  // namespace
}  // namespace pizzadrop
