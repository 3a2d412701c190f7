#pragma once

// What the picture readers of this module share: the open file, positioned
// reads and the size arithmetic. Not part of the module's public header.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "image/image.h"

namespace pizzadrop {

// An open regular file, read at explicit positions, so that no reader depends
// on where another left the file position.
struct ImageFile {
#if defined(_WIN32)
    void* handle = nullptr;        // a Windows file handle
    mutable bool noRanges = false;  // its file system cannot list where data lies
#else
    int fd = -1;
#endif
    std::uint64_t size = 0;  // taken when opened; later growth is not read
};

// Reads up to count bytes at the position: the number read, fewer only at the
// end of the file, or -1 after a read error.
std::int64_t readAt(const ImageFile& file, std::uint64_t position, void* into, std::size_t count);

// How many bytes from the position on are known to be zero without reading
// them: the rest of a hole in a sparse file, else 0.
std::uint64_t zeroBytesAt(const ImageFile& file, std::uint64_t position);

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
