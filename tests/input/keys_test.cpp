/*
 * Checks translateKeyPress, which turns a KeyPress (its key, the character it types, and whether
 * Shift, Ctrl and Alt are held) into the codes the platform posts. It also checks
 * CodePage437::convert, which calls back once per UTF-8 sequence with one code page 437 byte. Keys
 * without a character post an extended code packed as n * 256 + 255, and a control character is
 * posted as its own value. A press that types a printable character posts nothing here; the cases
 * leave that character to the text path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/keys.h"

namespace pizzadrop {
namespace {

struct KeyCase {
    const char* name;
    KeyPress press;
    std::vector<int> posted;
};

// Packs an extended code: ext(59) = 59 * 256 + 255 = 15359, which is F1's.
constexpr int ext(int n) { return n * 256 + 255; }

// The defaults stand for a bare key that types nothing and has no modifier held.
KeyPress press(Key key, char32_t character = 0, bool shift = false, bool ctrl = false, bool alt = false) {
    return KeyPress{key, character, shift, ctrl, alt};
}

// Ctrl outranks Shift, and Alt or F10 in any form posts nothing. Where a key has both, the
// extended code comes before the control character, as in Shift+Tab's ext(15) then 9.
TEST(KeyTranslation, PostsTheBiosCodeThenTheControlCharacter) {
    const KeyCase cases[] = {
        {"F1", press(Key::F1), {ext(59)}},
        {"Shift+F1", press(Key::F1, 0, true), {ext(84)}},
        {"Ctrl+F1", press(Key::F1, 0, false, true), {ext(94)}},
        {"Ctrl+Shift+F1 takes Ctrl first", press(Key::F1, 0, true, true), {ext(94)}},
        {"F12", press(Key::F12), {ext(134)}},
        {"Up", press(Key::Up), {ext(72)}},
        {"Shift+Up", press(Key::Up, 0, true), {ext(72)}},
        {"Ctrl+Left", press(Key::Left, 0, false, true), {ext(115)}},
        {"Delete types nothing", press(Key::Delete, 0x7F), {ext(83)}},
        {"Ctrl+Delete", press(Key::Delete, 0x7F, false, true), {ext(147)}},
        {"keypad 7 is Home", press(Key::Keypad7), {ext(71)}},
        {"keypad 5", press(Key::Keypad5), {ext(76)}},
        {"Ctrl+keypad 5", press(Key::Keypad5, 0, false, true), {ext(143)}},
        {"Shift+keypad 8 gives none", press(Key::Keypad8, 0, true), {}},
        {"keypad point is Delete", press(Key::KeypadDecimal), {ext(83)}},
        {"keypad / alone", press(Key::KeypadDivide), {}},
        {"Ctrl+keypad /", press(Key::KeypadDivide, 0, false, true), {ext(149)}},
        {"keypad Enter", press(Key::KeypadEnter, U'\r'), {13}},
        {"Escape", press(Key::Escape, 0x1B), {27}},
        {"Shift+Escape", press(Key::Escape, 0x1B, true), {27}},
        {"Enter", press(Key::Enter, U'\r'), {13}},
        {"Backspace", press(Key::Backspace, U'\b'), {8}},
        {"Tab", press(Key::Tab, U'\t'), {9}},
        {"Shift+Tab posts 15 before 9", press(Key::Tab, U'\t', true), {ext(15), 9}},
        {"Ctrl+Tab still types Tab", press(Key::Tab, U'\t', false, true), {ext(148), 9}},
        {"Ctrl+2 types NUL, so no code", press(Key::Digit2, U'2', false, true), {0}},
        {"Ctrl+[ is Escape", press(Key::Other, U'[', false, true), {27}},
        {"Ctrl+3 is Escape too", press(Key::Other, U'3', false, true), {27}},
        {"Ctrl+A", press(Key::Other, U'a', false, true), {1}},
        {"Ctrl+Shift+Z", press(Key::Other, U'z', true, true), {26}},
        {"Ctrl+1 types 1 through text", press(Key::Other, U'1', false, true), {}},
        {"a types through text", press(Key::Other, U'a'), {}},
        {"Alt+a", press(Key::Other, U'a', false, false, true), {}},
        {"Alt+F4", press(Key::F4, 0, false, false, true), {}},
        {"Alt+Enter", press(Key::Enter, U'\r', false, false, true), {}},
        {"F10", press(Key::F10), {}},
        {"Shift+F10", press(Key::F10, 0, true), {}},
        {"Shift alone", press(Key::Other), {}},
    };
    for (const KeyCase& c : cases) {
        const PostedCodes posted = translateKeyPress(c.press);
        // Only the first count entries of codes were posted, so the rest of the array is left out
        // of the comparison.
        EXPECT_EQ(std::vector<int>(posted.codes.begin(), posted.codes.begin() + posted.count), c.posted)
            << c.name;
    }
}

TEST(CodePage437, ConvertsEachCharacterToOneByte) {
    const CodePage437 codePage;
    std::string bytes;
    // Each two- or three-byte sequence becomes a single byte. The euro sign is absent from code
    // page 437 and becomes '?'.
    codePage.convert("a\xC3\xA9\xC3\xBC\xE2\x95\x94\xC3\x9F\xE2\x82\xAC!", [&](int b) {
        bytes.push_back(static_cast<char>(b));
    });
    // a, é (130), ü (129), ╔ (201), ß (225), € (not in the code page), !
    EXPECT_EQ(bytes, std::string("a\x82\x81\xC9\xE1?!"));
}

// The lead 0xC3 announces two bytes but the text ends right after it, so the sequence yields '?'
// instead of being dropped.
TEST(CodePage437, CutShortSequenceBecomesTheReplacementByte) {
    const CodePage437 codePage;
    std::string bytes;
    codePage.convert("x\xC3", [&](int b) { bytes.push_back(static_cast<char>(b)); });
    EXPECT_EQ(bytes, "x?");
}

}  // namespace
}  // namespace pizzadrop
