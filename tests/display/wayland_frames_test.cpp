// The Wayland window's buffers against a plain copy: whatever the scene
// writes and marks, and whichever buffer the compositor still holds, the
// buffer a pass commits holds the whole Screen, each pixel an f × f block,
// and its damage is exactly the lines that changed since the last commit.
// The pass skips marked lines that did not change and writes only what a
// buffer missed: this proves both exact.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "display/display.h"
#include "display/platform_window.h"
#include "display/wayland/frames.h"

namespace pizzadrop::display::wayland {
namespace {

constexpr int kBuffers = 2;

Screen makeScreen(int width, int height, int depth) {
    Screen screen;
    screen.width = width;
    screen.height = height;
    screen.depth = depth;
    screen.bytesPerPixel = (depth + 7) / 8;
    screen.pitch = screen.bytesPerPixel * width;
    screen.colourMask = depth >= 32 ? 0xFFFFFFFFu : (1u << depth) - 1;
    screen.pixels.assign(static_cast<std::size_t>(screen.pitch) * height, 0);
    screen.changedLines.assign(static_cast<std::size_t>(height), 0);
    for (int i = 0; i < 256; ++i) screen.palette[static_cast<std::size_t>(i)] = 0x010203u * static_cast<unsigned>(i);
    if (screen.bytesPerPixel == 4)
        std::fill_n(reinterpret_cast<std::uint32_t*>(screen.pixels.data()), width * height, 0xFF000000u);
    return screen;
}

// A buffer's size: the picture at its top-left and black padding right of
// and below it, as where the output's pixel grid does not divide.
struct Layout {
    int f = 1;
    int padRight = 0;
    int padBottom = 0;
    int pitch(const Screen& screen) const { return screen.width * f + padRight; }
    int rows(const Screen& screen) const { return screen.height * f + padBottom; }
    std::size_t words(const Screen& screen) const { return static_cast<std::size_t>(pitch(screen)) * rows(screen); }
};

// The Screen as the window must show it: one XRGB word a device pixel.
std::vector<std::uint32_t> expectedPicture(const Screen& screen, const Layout& layout) {
    const int f = layout.f;
    std::vector<std::uint32_t> line(static_cast<std::size_t>(screen.width));
    std::vector<std::uint32_t> picture(layout.words(screen), 0);
    const std::size_t pitch = static_cast<std::size_t>(layout.pitch(screen));
    for (int y = 0; y < screen.height; ++y) {
        screenLineToPixels(screen, y, line.data(), screen.width);
        for (int dy = 0; dy < f; ++dy)
            for (int x = 0; x < screen.width * f; ++x)
                picture[(static_cast<std::size_t>(y) * f + dy) * pitch + x] = line[static_cast<std::size_t>(x / f)] & 0xFFFFFFu;
    }
    return picture;
}

std::vector<std::uint32_t> withoutX(const std::vector<std::uint32_t>& buffer) {
    std::vector<std::uint32_t> rgb(buffer.size());
    std::transform(buffer.begin(), buffer.end(), rgb.begin(), [](std::uint32_t p) { return p & 0xFFFFFFu; });
    return rgb;
}

// The device rows whose pixels differ between two pictures, as the
// rectangles a commit damages: whole picture-wide bands of rows.
std::vector<BufferRect> changedRows(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after,
                                    const Screen& screen, const Layout& layout) {
    std::vector<BufferRect> rects;
    const std::size_t pitch = static_cast<std::size_t>(layout.pitch(screen));
    for (int row = 0; row < layout.rows(screen); ++row) {
        if (std::equal(before.begin() + row * pitch, before.begin() + (row + 1) * pitch, after.begin() + row * pitch))
            continue;
        if (!rects.empty() && rects.back().y + rects.back().height == row)
            ++rects.back().height;
        else
            rects.push_back({0, row, screen.width * layout.f, 1});
    }
    return rects;
}

struct RunCase {
    int width;
    int height;
    int depth;
    Layout layout;
    Layout afterReset;  // f 0: no reset in mid-run
};

TEST(WaylandFrames, EachCommittedBufferHoldsTheWholeScreenAndItsDamageIsWhatChanged) {
    const RunCase cases[] = {
        {7, 9, 32, {1}, {}},
        {7, 9, 32, {2}, {}},
        {5, 6, 32, {3}, {}},
        {6, 8, 16, {2}, {}},
        {6, 8, 8, {1}, {}},
        {415, 24, 32, {2}, {}},
        // Padding where the output's pixel grid does not divide (150 %: one column).
        {7, 9, 32, {2, 1, 0}, {}},
        {5, 6, 32, {3, 2, 3}, {}},
        // The output's scale changes while the toy runs: new buffers at another
        // factor, the old ones gone, every line marked.
        {7, 9, 32, {1}, {2}},
        {6, 5, 32, {2}, {3, 1, 2}},
        {6, 8, 16, {3}, {1}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.depth << " bits, f " << c.layout.f
                                        << ", padding " << c.layout.padRight << "x" << c.layout.padBottom);
        std::mt19937 random(static_cast<unsigned>(c.width * 1000 + c.depth * 10 + c.layout.f));
        Screen screen = makeScreen(c.width, c.height, c.depth);
        Layout layout = c.layout;
        std::vector<std::vector<std::uint32_t>> memory(kBuffers, std::vector<std::uint32_t>(layout.words(screen), 0));
        Frames frames;
        frames.reset(screen, layout.f, {memory[0].data(), memory[1].data()}, layout.pitch(screen));

        // Buffer 0 shows the first, black frame, as a new window does.
        bool busy[kBuffers] = {true, false};
        int showing = 0;
        bool redrawn = false;
        std::vector<std::uint32_t> committed = expectedPicture(screen, layout);
        ASSERT_EQ(withoutX(memory[0]), committed);

        for (int pass = 0; pass < 400; ++pass) {
            if (pass == 200 && c.afterReset.f) {
                // The window's buffers are made again: fresh, black, none held.
                layout = c.afterReset;
                for (auto& buffer : memory) buffer.assign(layout.words(screen), 0);
                frames.reset(screen, layout.f, {memory[0].data(), memory[1].data()}, layout.pitch(screen));
                busy[0] = busy[1] = false;
                showing = -1;
                // What the window shows is the old size's: every line is
                // written and damaged, whatever the marks say.
                frames.redrawAll();
                redrawn = true;
            }
            // The scene: a few lines written, some with what they already
            // held; every line marked most frames, as the scene does, or
            // only the written ones.
            const bool marksAll = !redrawn && random() % 4 != 0;
            for (int n = static_cast<int>(random() % 3); n > 0; --n) {
                const int y = static_cast<int>(random() % c.height);
                const int x = static_cast<int>(random() % c.width);
                const bool same = random() % 3 == 0;
                std::uint8_t* p = screen.pixels.data() + static_cast<std::size_t>(y) * screen.pitch + x * screen.bytesPerPixel;
                if (!same)
                    for (int b = 0; b < screen.bytesPerPixel; ++b) p[b] = static_cast<std::uint8_t>(random());
                screen.changedLines[static_cast<std::size_t>(y)] = 1;
            }
            if (marksAll) std::fill(screen.changedLines.begin(), screen.changedLines.end(), std::uint8_t{1});

            // The compositor gives back the buffer it no longer shows, some
            // passes late.
            for (int i = 0; i < kBuffers; ++i)
                if (i != showing && busy[i] && random() % 2 == 0) busy[i] = false;
            int free = -1;
            for (int i = 0; i < kBuffers && free < 0; ++i)
                if (!busy[i]) free = i;
            if (free < 0) continue;  // the marks wait for the next pass

            const std::vector<std::uint32_t> wanted = expectedPicture(screen, layout);
            if (!frames.present(screen, free)) {
                EXPECT_EQ(wanted, committed) << "pass " << pass << " committed nothing, yet the Screen changed";
                continue;
            }
            EXPECT_EQ(withoutX(memory[static_cast<std::size_t>(free)]), wanted) << "pass " << pass;
            if (redrawn)
                EXPECT_EQ(frames.damage(), (std::vector<BufferRect>{{0, 0, c.width * layout.f, c.height * layout.f}}))
                    << "pass " << pass << ": the first commit after the buffers were made again";
            else
                EXPECT_EQ(frames.damage(), changedRows(committed, wanted, screen, layout)) << "pass " << pass;
            redrawn = false;
            EXPECT_FALSE(frames.bands().empty());
            committed = wanted;
            busy[free] = true;
            showing = free;
            EXPECT_TRUE(std::all_of(screen.changedLines.begin(), screen.changedLines.end(),
                                    [](std::uint8_t m) { return m == 0; }));
        }
    }
}

}  // namespace
}  // namespace pizzadrop::display::wayland
