#pragma once

#include <cstdint>
#include <string_view>

namespace pizzadrop {

// Key codes in the queue: 1–255 a code page 437 character, n × 256 + 255 the
// extended key n, KEY_CLOSE the window's close request.
constexpr int KEY_CLOSE = 107 * 256 + 255;

// What readKey returns: 0 bytes (no key), 1 (a character) or 2 (255, code).
// It lives on the caller's stack: reading a key allocates nothing.
struct KeyString {
    std::uint8_t bytes[2] = {0, 0};
    std::uint8_t length = 0;

    std::string_view view() const { return {reinterpret_cast<const char*>(bytes), length}; }
    bool operator==(std::string_view other) const { return view() == other; }
};

// Reports the pointer over the active window's client area: 0 and the state,
// or 1 and −1 in every output. Any of wheel, buttons and clip may be null.
int getMouse(int* x, int* y, int* wheel, int* buttons, int* clip);

// Takes the oldest waiting key; never waits.
KeyString readKey();

}  // namespace pizzadrop
