/*
 * Holds the one mouse state and key queue that the whole process shares, and gives the scene its
 * two polls over them. Back-ends write through mouseState and postKey while already under the
 * Screen lock, but getMouse and readKey take the lock themselves. They copy or pop what they need
 * while locked and build the caller's result after unlocking.
 */
#include "input/input.h"

#include "display/display.h"
#include "input/input_events.h"

namespace pizzadrop {
namespace {

MouseState mouse;
KeyQueue keys;

}  // namespace

MouseState& mouseState() { return mouse; }
KeyQueue& keyQueue() { return keys; }

void postKey(int code) {
    keys.slots[static_cast<std::size_t>(keys.writeIndex)] = code;
    // A full queue drops its oldest code: with 15 codes waiting, the 16th write makes writeIndex
    // equal readIndex, so readIndex moves up one.
    keys.writeIndex = (keys.writeIndex + 1) % kKeySlots;
    if (keys.writeIndex == keys.readIndex) keys.readIndex = (keys.readIndex + 1) % kKeySlots;
}

void resetMouseForScreen() {
    mouse.wheel = 0;
    mouse.buttons = 0;
    mouse.clip = 0;
}

int getMouse(int* x, int* y, int* wheel, int* buttons, int* clip) {
    lockScreen();
    ++mouse.polls;
    const bool reported = screenWindowActive() && mouse.inside;
    // The copy is taken inside the lock so that the five outputs come from the same moment.
    const MouseState seen = mouse;
    unlockScreen(1, 0);
    const auto put = [](int* out, int value) {
        if (out) *out = value;
    };
    put(x, reported ? seen.x : -1);
    put(y, reported ? seen.y : -1);
    put(wheel, reported ? seen.wheel : -1);
    put(buttons, reported ? seen.buttons : -1);
    put(clip, reported ? seen.clip : -1);
    return reported ? 0 : 1;
}

KeyString readKey() {
    lockScreen();
    int code = 0;
    if (keys.readIndex != keys.writeIndex) {
        code = keys.slots[static_cast<std::size_t>(keys.readIndex)];
        keys.readIndex = (keys.readIndex + 1) % kKeySlots;
    }
    unlockScreen(1, 0);

    KeyString key;
    // Code 0 means the queue was empty and leaves an empty KeyString; KEY_CLOSE (107 × 256 + 255)
    // gives the bytes 255 and 107.
    if (code >= 1 && code <= 255) {
        key.bytes[0] = static_cast<std::uint8_t>(code);
        key.length = 1;
    } else if (code > 255) {
        key.bytes[0] = 255;
        key.bytes[1] = static_cast<std::uint8_t>(code >> 8);
        key.length = 2;
    }
    return key;
}

}  // namespace pizzadrop
