#pragma once

// Key translation as plain data: which codes a key press posts, before any
// text that the keyboard layout types for it. No window needed.

#include <array>
#include <cstddef>
#include <cstdint>

namespace pizzadrop {

enum class Key : std::uint8_t {
    Other,  // letters, digits, punctuation, Space: only their character
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Home, Up, PageUp, Left, Right, End, Down, PageDown, Insert, Delete,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadDecimal, KeypadDivide, KeypadEnter,
    Tab, Enter, Escape, Backspace,
    Digit2,  // the 2 key of the main block, which has a Ctrl code
};

struct KeyPress {
    Key key = Key::Other;
    char32_t character = 0;  // what the layout gives the key without modifiers; 0 for none
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// What a press posts at once: its extended code (n × 256 + 255) if it has
// one, then the character if the layout makes a control character of it.
// Printable characters come from the layout's text events instead.
struct PostedCodes {
    std::array<int, 2> codes{};
    int count = 0;
};
PostedCodes translateKeyPress(const KeyPress& press);

// The extended code (n × 256 + 255) of the key table for a press without Alt,
// or 0. Keys with a place of their own (the navigation block, the keypad)
// post theirs always; the others only when the press types the key's own
// character, or none as the key does. Ctrl is tested before Shift.
int extendedCode(Key key, bool shift, bool ctrl, bool typesOwnCharacter);

// The character that Ctrl makes of a key's character on X11 keyboards:
// Ctrl+A is 1, Ctrl+[ is 27, Ctrl+2 is 0; others stay as they are.
char32_t controlCharacter(char32_t c);

// Code page 437 bytes for UTF-8 text, one a character. A character that the
// code page cannot show becomes '?'; without a converter every character is 0.
class CodePage437 {
public:
    CodePage437();
    ~CodePage437();
    CodePage437(const CodePage437&) = delete;
    CodePage437& operator=(const CodePage437&) = delete;

    // Calls post(byte) for each character of the text, in order.
    template <typename Post>
    void convert(const char* utf8, Post&& post) const {
        for (std::size_t i = 0; utf8[i] != '\0';) {
            const std::size_t n = sequenceLength(utf8 + i);
            post(byteFor(utf8 + i, n));
            i += n;
        }
    }

private:
    static constexpr char kReplacementByte = '?';  // for what code page 437 cannot show

    static std::size_t sequenceLength(const char* s);
    // The constructor, the destructor and byteFor are the platform's, in
    // cp437_<platform>.cpp: its converter, whatever that is, behind converter_.
    int byteFor(const char* sequence, std::size_t length) const;
    void* converter_;
};

}  // namespace pizzadrop
