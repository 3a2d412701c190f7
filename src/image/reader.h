#pragma once

// What the picture readers of this module share: the open file and its
// positioned reads (the platform's part in platform.h), and the size
// arithmetic. Not part of the module's public header.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "image/image.h"
#include "image/platform.h"

namespace pizzadrop {

// Reads up to count bytes at the position: the number read, fewer only at the
// end of the file, or -1 after a read error.
std::int64_t readAt(const ImageFile& file, std::uint64_t position, void* into, std::size_t count);

// The first byte was 0x42; the Image's layout has been checked.
LoadResult readBmp(const ImageFile& file, Image& image);

// The first byte was 0xFD or 0xFE.
LoadResult readRaw(const ImageFile& file, std::uint8_t marker, Image& image);

// True when a 32-byte header describes a 4-byte-per-pixel picture that fits a
// block of blockSize bytes.
bool headerDescribesBlock(const std::uint8_t* header, std::uint64_t blockSize);

// Sizes and positions claimed by a file are combined only through these.
// They saturate instead of wrapping: no file is 2^64 bytes long, so a claim
// that overflows fails the same bounds check as one that is merely too big.
constexpr std::uint64_t kNoSuchSize = std::numeric_limits<std::uint64_t>::max();

constexpr std::uint64_t sizeSum(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? kNoSuchSize : sum;
}

constexpr std::uint64_t sizeProduct(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? kNoSuchSize : product;
}

inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

inline std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace pizzadrop
