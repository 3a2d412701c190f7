#pragma once

// One frame's drawing as the drawing benchmarks measure it: the 447 × 632
// background blended at (−16, −16) with opacity 120 and 128 pizzas drawn
// transparently, with the clipped blocks precomputed for the plain memory
// copy of the same bytes, the floor that no drawing can beat.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/display.h"
#include "image/image.h"

namespace pizzadrop::bench {

constexpr int kScreenWidth = 415;
constexpr int kScreenHeight = 600;
constexpr int kBackgroundWidth = 447;
constexpr int kBackgroundHeight = 632;
constexpr int kPizzaWidth = 94;
constexpr int kPizzaHeight = 92;
constexpr int kPizzaCount = 128;        // as many as fall at once
constexpr float kBackgroundAt = -16.f;  // the shake's rest position
constexpr int kBackgroundOpacity = 120;
constexpr std::uint32_t kMagenta = 0xFFFF00FFu;

struct Position {
    float x, y;
};

// A clipped block as putImage draws it, for the memory copy.
struct Copy {
    std::size_t dstOffset, srcOffset, rowBytes;
    int rows;
    std::ptrdiff_t srcPitch;
};

struct FrameWork {
    Screen* screen = nullptr;
    Image* background = nullptr;
    Image* pizza = nullptr;
    std::vector<Position> pizzas;
    Copy backgroundCopy{};
    std::vector<Copy> pizzaCopies;
    long backgroundPixels = 0;  // drawn a frame, after clipping
    long pizzaPixels = 0;
};

// Opens the Screen, paints both pictures and places the pizzas; false when
// the Screen or an Image cannot be had.
bool setUpFrameWork(FrameWork& work);

// The block's rows copied from the Image onto the Screen as they are.
void copyBlock(const FrameWork& work, const Copy& copy, const Image* image);

}  // namespace pizzadrop::bench
