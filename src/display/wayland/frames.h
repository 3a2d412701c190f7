#pragma once

// What the Wayland window's buffers hold, as plain memory: no connection
// needed, so that the pass's shortcuts are tested against a plain copy.
//
// The window shows one buffer at a time, and the compositor may read it
// until a later commit takes its place; the pass then writes another. So
// each buffer must first catch up with the picture the window shows: it
// keeps a mark for each Screen line that changed since it was last written.
// A marked line that equals what the window shows (the scene redraws the
// same picture at rest) changes nothing and is no damage.

#include <cstdint>
#include <vector>

#include "display/display.h"

namespace pizzadrop::display::wayland {

// Screen lines from first, count of them.
struct Band {
    int first = 0;
    int count = 0;
};

// A rectangle of a buffer, in its device pixels.
struct BufferRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const BufferRect&) const = default;
};

class Frames {
public:
    // Buffers of at least the Screen's width × scale by height × scale
    // pixels, one word each (XRGB), rows of pitch words (0: width × scale),
    // all black as fresh shared memory is: zeros. The picture is at their
    // top-left; what lies right of and below it is never written.
    void reset(const Screen& screen, int scale, std::vector<std::uint32_t*> buffers, int pitch = 0);

    // Takes the Screen's marked lines (clearing the marks) and writes the
    // given buffer so that it holds the whole picture; false, with nothing
    // written, when no marked line differs from what the window shows.
    // bands() then gives the lines that differ, for the damage.
    bool present(Screen& screen, int buffer);
    const std::vector<Band>& bands() const { return bands_; }
    // The same bands as the buffer's damage, in its device pixels.
    std::vector<BufferRect> damage() const;

    // The window shows none of these buffers yet, and not black either (they
    // replace buffers of another size): the next present writes and damages
    // every line, marked or not.
    void redrawAll() { redrawAll_ = true; }

    int scale() const { return scale_; }

private:
    void writeLine(int buffer, int y);

    int width_ = 0;
    int height_ = 0;
    int scale_ = 1;
    std::size_t pitch_ = 0;
    bool redrawAll_ = false;
    std::vector<std::uint32_t*> buffers_;
    std::vector<std::vector<std::uint8_t>> behind_;  // per buffer: lines older than the window shows
    std::vector<std::uint32_t> shown_;               // what the window shows, one Screen pixel a word
    std::vector<std::uint32_t> line_;
    std::vector<Band> bands_;
};

}  // namespace pizzadrop::display::wayland
