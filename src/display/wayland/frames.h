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

class Frames {
public:
    // Buffers of the Screen's width × scale by height × scale pixels, one
    // word each (XRGB), all black as fresh shared memory is: zeros.
    void reset(const Screen& screen, int scale, std::vector<std::uint32_t*> buffers);

    // Takes the Screen's marked lines (clearing the marks) and writes the
    // given buffer so that it holds the whole picture; false, with nothing
    // written, when no marked line differs from what the window shows.
    // bands() then gives the lines that differ, for the damage.
    bool present(Screen& screen, int buffer);
    const std::vector<Band>& bands() const { return bands_; }

    int scale() const { return scale_; }

private:
    void writeLine(int buffer, int y);

    int width_ = 0;
    int height_ = 0;
    int scale_ = 1;
    std::vector<std::uint32_t*> buffers_;
    std::vector<std::vector<std::uint8_t>> behind_;  // per buffer: lines older than the window shows
    std::vector<std::uint32_t> shown_;               // what the window shows, one Screen pixel a word
    std::vector<std::uint32_t> line_;
    std::vector<Band> bands_;
};

}  // namespace pizzadrop::display::wayland
