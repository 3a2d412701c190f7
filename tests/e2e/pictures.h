#pragma once

// Pictures as the end-to-end tests see them, and what the toy must show,
// worked out from ImageMagick's reading of the pictures and the drawing
// rules, never from the program's own reader. No window system: the X
// harness and the headless tests share them.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace pizzadrop::e2e {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};
std::ostream& operator<<(std::ostream& out, const Rect& r);

// A picture as 0xRRGGBB words, row by row from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool empty() const { return pixels.empty(); }
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    std::uint32_t& at(int x, int y) {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

// A binary PPM (P6, 255) as a picture; empty if it is not one.
Picture decodePpm(const std::string& bytes);
// Decodes a picture file with ImageMagick, so that what the tests expect
// never comes from the program's own reader; empty if that fails.
Picture decodePicture(const std::string& path);
// The same for pictures of one size, all in one run of ImageMagick; empty if
// any fails or their sizes differ.
std::vector<Picture> decodePictures(const std::vector<std::string>& paths);
// Writes a plain 24-bit BMP: information header, no colour table, bottom-up.
bool writeBmp(const std::string& path, const Picture& picture);

// The program's client area.
constexpr int kClientWidth = 415;
constexpr int kClientHeight = 600;
// Where the background stands at rest: its corner at (−16, −16) on the screen.
constexpr int kRestOffset = 16;
// Never drawn, in the background as in the pizza.
constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr int kPizzaWidth = 94;
constexpr int kPizzaHeight = 92;
// A new pizza's top-left corner lies this far left of and above the pointer.
constexpr int kPizzaHalfWidth = 47;
constexpr int kPizzaHalfHeight = 46;
// The lowest top edge at which a pizza is still drawn: its centre on the
// bottom edge.
constexpr int kLowestPizzaTop = kClientHeight - kPizzaHalfHeight;

// A pizza is drawn on whole lines: in the k-th frame of its life (its
// creation frame is the first) it is k(k + 1)/10 below where it started,
// rounded to the nearest line. Those fractions are .0, .2 or .6, never near
// a half, so the rounding does not depend on how the sum was carried.
bool onFallLine(int drop);
// The topmost line at or below `from` at which the pizza shows pixel for
// pixel in the strip (the window's columns under the sprite, all lines);
// nullopt if nowhere. Only the lines on the screen are compared.
std::optional<int> pizzaTop(const Picture& strip, const Picture& sprite, int from);

// The window once the background at rest has been blended over black frame
// after frame until nothing changes: each byte climbs from 0 by
// (s − d) × 121 / 256, rounded down, and stops 0 to 2 short of the
// background's. Magenta background pixels are never drawn and stay black.
Picture restingPicture(const Picture& background);

// Empty when shown, read over the part of the client area, is a picture that
// the background at rest holds still: from above a byte falls to the
// background's exactly, from below it stops 0 to 2 short, so every byte lies
// in that range. Else says what is wrong.
std::string unsettled(const Picture& shown, const Rect& part, const Picture& background);

// Empty when the pictures are equal, else how many pixels differ and the first.
std::string difference(const Picture& shown, const Picture& expected);

// The Screen pixels that a window at f device pixels a Screen pixel shows,
// each an f × f block of one colour (f = 1: the picture itself). Empty when
// the picture is no whole number of blocks, complaint then "read W x H"; or
// when a block is not one colour, complaint then naming that block.
// complaint is cleared when the blocks are whole.
Picture screenPixelsOf(const Picture& shown, int f, std::string& complaint);

// One frame's drawing over what the last one left, by the rules the window
// is held to: the background blended over the whole client area with its
// corner at (x, y) (at rest (−16, −16)), each byte moving from the shown d
// toward the background's s to (135 d + 121 s) / 256, rounded down; then a
// sprite copied at (x, y), where it is not magenta. Magenta is never drawn.
Picture blendedOver(const Picture& shown, const Picture& background, int x, int y);
void drawSprite(Picture& picture, const Picture& sprite, int x, int y);

}  // namespace pizzadrop::e2e
