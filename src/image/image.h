#pragma once

// Off-screen pictures in the Screen's 32-bit pixel format, and the readers
// that fill them from BMP and raw files.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace pizzadrop {

constexpr std::uint32_t kMaskColour = 0xFFFF00FFu;  // fill of a new Image; never drawn
constexpr std::uint32_t kImageType = 7;             // layout marker in the header
constexpr int kImageHeaderBytes = 32;

// One contiguous block: a 32-byte little-endian header (type, bpp, width,
// height, pitch, 12 reserved bytes) and then height rows of pitch bytes. The
// raw format copies a file over the block, header included, so the header is
// read from the bytes every time and never cached.
struct Image {
    std::uint8_t* block = nullptr;  // 32-byte aligned
    std::size_t blockSize = 0;      // header and rows, fixed when made
    // New with every createImage and every loadImage, never the same for two
    // Images or for one Image's contents before and after a load: a drawing
    // that remembers its source by it knows the pixels have not changed.
    // Whoever writes the block any other way gives it imageWritten.
    std::uint64_t version = 0;

    std::uint32_t field(int offset) const {
        std::uint32_t v;
        std::memcpy(&v, block + offset, 4);
        return v;  // little-endian hosts only, as the block layout is
    }
    std::uint32_t type() const { return field(0); }
    std::uint32_t bpp() const { return field(4); }
    std::int32_t width() const { return static_cast<std::int32_t>(field(8)); }
    std::int32_t height() const { return static_cast<std::int32_t>(field(12)); }
    std::int32_t pitch() const { return static_cast<std::int32_t>(field(16)); }
    std::uint8_t* pixels() const { return block + kImageHeaderBytes; }
};

// True when the header describes a 4-byte-per-pixel Image that fits its
// block. Anything that walks the rows checks this first, since a raw file may
// have written any header at all.
bool imageLayoutValid(const Image& image);

enum class LoadResult : int { Ok = 0, NotReady = 1, CannotOpen = 2, BadFile = 3 };

// A new Image filled with the colour, or the mask colour; nullptr without an
// open Screen or for a size of 0 or less.
Image* createImage(int width, int height, std::optional<std::uint32_t> fill = std::nullopt);
void destroyImage(Image* image);

// Gives the Image a new version, for code that wrote its block directly.
void imageWritten(Image* image);

// Reads a BMP or raw file into the Image; the Image keeps its size.
LoadResult loadImage(const char* path, Image* image);

// Runs next once the files that loadImage reads can be had: at once where
// they lie on a disk; on the page, once the page has fetched them, which it
// does while the program itself downloads and starts.
void afterPicturesArrive(void (*next)());

}  // namespace pizzadrop
