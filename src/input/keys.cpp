#include "input/keys.h"

namespace pizzadrop {
namespace {

constexpr int kNone = 0;

struct KeyCodes {
    Key key;
    int plain;
    int shift;
    int ctrl;
};

// The PC keyboard BIOS codes. Keypad keys give the codes of the navigation
// key at their position, whatever Num Lock says, and none with Shift.
constexpr KeyCodes kExtendedKeys[] = {
    {Key::F1, 59, 84, 94},     {Key::F2, 60, 85, 95},     {Key::F3, 61, 86, 96},
    {Key::F4, 62, 87, 97},     {Key::F5, 63, 88, 98},     {Key::F6, 64, 89, 99},
    {Key::F7, 65, 90, 100},    {Key::F8, 66, 91, 101},    {Key::F9, 67, 92, 102},
    {Key::F11, 133, 135, 137}, {Key::F12, 134, 136, 138},
    {Key::Home, 71, 71, 119},  {Key::Up, 72, 72, 141},    {Key::PageUp, 73, 73, 132},
    {Key::Left, 75, 75, 115},  {Key::Right, 77, 77, 116}, {Key::End, 79, 79, 117},
    {Key::Down, 80, 80, 145},  {Key::PageDown, 81, 81, 118},
    {Key::Insert, 82, 82, 146}, {Key::Delete, 83, 83, 147},
    {Key::Keypad7, 71, kNone, 119}, {Key::Keypad8, 72, kNone, 141}, {Key::Keypad9, 73, kNone, 132},
    {Key::Keypad4, 75, kNone, 115}, {Key::Keypad5, 76, kNone, 143}, {Key::Keypad6, 77, kNone, 116},
    {Key::Keypad1, 79, kNone, 117}, {Key::Keypad2, 80, kNone, 145}, {Key::Keypad3, 81, kNone, 118},
    {Key::Keypad0, 82, kNone, 146}, {Key::KeypadDecimal, 83, kNone, 147},
    {Key::KeypadDivide, kNone, kNone, 149},
    {Key::Tab, kNone, 15, 148},
    {Key::Digit2, kNone, kNone, 3},
};

bool isControl(char32_t c) { return c < 0x20 || c == 0x7F; }

// Keys whose code is fixed by their place on the keyboard; the others post
// theirs only when the press types the key's own character (or none at all),
// so Shift+Tab posts 15 but Ctrl+2, which types NUL, posts nothing.
bool codeByPosition(Key key) {
    return (key >= Key::Home && key <= Key::KeypadDivide);
}

// The character that the press itself types: the layout's character, made a
// control character by Ctrl. Shift changes no character that has a code.
char32_t typedCharacter(const KeyPress& press) {
    if (press.key == Key::Delete) return 0;  // the navigation block types nothing
    return press.ctrl ? controlCharacter(press.character) : press.character;
}

}  // namespace

char32_t controlCharacter(char32_t c) {
    if ((c >= '@' && c < 0x7F) || c == ' ') return c & 0x1F;
    if (c == '2') return 0;
    if (c >= '3' && c <= '7') return c - ('3' - 0x1B);
    if (c == '8') return 0x7F;
    if (c == '/') return '_' & 0x1F;
    return c;
}

int extendedCode(Key key, bool shift, bool ctrl, bool typesOwnCharacter) {
    for (const KeyCodes& row : kExtendedKeys) {
        if (row.key != key) continue;
        const int code = ctrl ? row.ctrl : shift ? row.shift : row.plain;
        if (code == kNone || !(codeByPosition(key) || typesOwnCharacter)) return 0;
        return code * 256 + 255;
    }
    return 0;
}

PostedCodes translateKeyPress(const KeyPress& press) {
    PostedCodes posted;
    if (press.alt || press.key == Key::F10) return posted;  // Alt belongs to the window

    const char32_t typed = typedCharacter(press);
    if (const int code = extendedCode(press.key, press.shift, press.ctrl, typed == press.character); code != 0)
        posted.codes[static_cast<std::size_t>(posted.count++)] = code;
    // Text events carry only printable characters; control characters are
    // posted here, after the code, as the keyboard delivers them.
    if (press.key != Key::Delete && isControl(typed) && (typed != 0 || press.character != 0))
        posted.codes[static_cast<std::size_t>(posted.count++)] = static_cast<int>(typed);
    return posted;
}

std::size_t CodePage437::sequenceLength(const char* s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    for (std::size_t i = 1; i < n; ++i)
        if (s[i] == '\0') return i;  // cut short: stop at the end of the text
    return n;
}

}  // namespace pizzadrop
