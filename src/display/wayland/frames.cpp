/*
 * Keeps the window's two buffers up to date while writing as little as it can. present compares
 * each marked Screen line with shown_, groups the changed lines into bands and marks them stale
 * for every buffer, and then writeLine rewrites the chosen buffer's stale lines. reset sizes every
 * vector from the Screen and must run first.
 */
#include "display/wayland/frames.h"

#include <cstring>

#include "display/platform_window.h"
#include "display/widen.h"

namespace pizzadrop::display::wayland {

void Frames::reset(const Screen& screen, int scale, std::vector<std::uint32_t*> buffers) {
    width_ = screen.width;
    height_ = screen.height;
    scale_ = scale;
    buffers_ = std::move(buffers);
    behind_.assign(buffers_.size(), std::vector<std::uint8_t>(static_cast<std::size_t>(height_), 0));
    shown_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0xFF000000u);
    line_.assign(static_cast<std::size_t>(width_), 0);
    bands_.clear();
    // There is at most one band per line, so the push_back calls in present never reallocate.
    bands_.reserve(static_cast<std::size_t>(height_));
}

// Line y of what the window shows into the buffer, each pixel an f × f block.
void Frames::writeLine(int buffer, int y) {
    const std::uint32_t* source = shown_.data() + static_cast<std::size_t>(y) * width_;
    const std::size_t rowWords = static_cast<std::size_t>(width_) * scale_;
    std::uint32_t* target = buffers_[static_cast<std::size_t>(buffer)] + static_cast<std::size_t>(y) * scale_ * rowWords;
    widenBlock(source, width_, scale_, target, static_cast<std::ptrdiff_t>(rowWords * 4));
}

bool Frames::present(Screen& screen, int buffer) {
    bands_.clear();
    const std::size_t width = static_cast<std::size_t>(width_);
    for (int y = 0; y < height_; ++y) {
        auto& mark = screen.changedLines[static_cast<std::size_t>(y)];
        if (!mark) continue;
        mark = 0;
        const std::uint32_t* line = line_.data();
        // A 4-byte Screen line is read in place at its pitch; other depths are first converted
        // into line_.
        if (screen.bytesPerPixel == 4)
            line = reinterpret_cast<const std::uint32_t*>(screen.pixels.data() + static_cast<std::size_t>(y) * screen.pitch);
        else
            screenLineToPixels(screen, y, line_.data(), width_);
        std::uint32_t* shown = shown_.data() + static_cast<std::size_t>(y) * width;
        if (std::memcmp(shown, line, width * 4) == 0) continue;
        std::memcpy(shown, line, width * 4);
        // The line is now stale in every buffer, this one included. The loop below rewrites it
        // here, and the other buffers catch up on their own turn.
        for (auto& lines : behind_) lines[static_cast<std::size_t>(y)] = 1;
        if (!bands_.empty() && bands_.back().first + bands_.back().count == y)
            ++bands_.back().count;
        else
            bands_.push_back({y, 1});
    }
    // The Screen's marks are already cleared even when this returns false.
    if (bands_.empty()) return false;
    auto& lines = behind_[static_cast<std::size_t>(buffer)];
    for (int y = 0; y < height_; ++y) {
        if (!lines[static_cast<std::size_t>(y)]) continue;
        writeLine(buffer, y);
        lines[static_cast<std::size_t>(y)] = 0;
    }
    return true;
}

}  // namespace pizzadrop::display::wayland
