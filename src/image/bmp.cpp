// The Windows bitmap reader. It reads in stages (file header, information
// header, checks, colour table, masks, rows) and streams the rows one at a
// time through a buffer as wide as the part of a row that lands in the Image,
// so memory never follows the sizes a file claims.

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <new>

#include "display/display.h"
#include "image/palette.h"
#include "image/reader.h"

namespace pizzadrop {
namespace {

constexpr std::uint64_t kFileHeaderBytes = 14;
constexpr std::uint32_t kCoreHeaderBytes = 12;     // the oldest header: 16-bit sizes, 3-byte table entries
constexpr std::uint32_t kShortestInfoHeader = 16;  // size, width, height, planes, depth
constexpr std::uint32_t kHeaderWithCompression = 20;
constexpr std::uint32_t kHeaderWithImageSize = 24;
constexpr std::uint32_t kHeaderWithColourMasks = 52;  // red, green and blue masks at bytes 40 to 51
constexpr std::uint32_t kHeaderWithAlphaMask = 56;    // and the alpha mask at bytes 52 to 55
constexpr std::uint64_t kSkippedBeforeMasks = 16;     // resolution and colour counts
constexpr std::uint16_t kSignature = 0x4D42;       // "BM"
constexpr std::uint32_t kMaxPlanes = 1;
constexpr std::uint32_t kMaxBitsPerPixel = 32;
constexpr std::uint32_t kMaxIndexedBits = 8;       // up to here pixels are Palette indices
constexpr std::uint32_t kMaxShortMaskedBits = 16;  // up to here the default masks are 5-5-5
constexpr std::uint64_t kMaskBytes = 12;           // red, green, blue after the table
constexpr std::size_t kPaletteEntries = 256;
constexpr std::size_t kStreamChunk = 64 * 1024;  // read size of the run-length decoder
constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr std::size_t kRowSlack = 8;  // the row buffer's room for whole-word reads at its end
static_assert(std::endian::native == std::endian::little, "pixels and file fields are little-endian words");

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

struct Masks {
    std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

struct BmpHeader {
    std::uint16_t signature = 0;
    std::uint64_t dataOffset = 0;
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // as stored: negative when the top row comes first
    std::uint32_t planes = 0;
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = 0;
    Masks headerMasks;  // as far as the header reaches; 0 beyond it
};

// Everything the row loop needs, worked out before anything is touched.
struct Picture {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool topDown = false;
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = 0;
    std::uint64_t dataOffset = 0;
    std::size_t tableEntries = 0;
    std::array<std::uint32_t, kPaletteEntries> table{};  // 0x00BBGGRR, as Palette keeps them
    Masks masks;
    std::uint64_t landWidth = 0;   // columns that land in the Image
    std::uint64_t landHeight = 0;  // lines that land in the Image
};

// Fields that a short header does not reach stay 0.
bool readHeaders(const ImageFile& file, BmpHeader& header) {
    std::uint8_t start[kFileHeaderBytes + 4];
    if (readAt(file, 0, start, sizeof start) != static_cast<std::int64_t>(sizeof start)) return false;
    header.signature = le16(start);
    header.dataOffset = le32(start + 10);
    header.headerSize = le32(start + 14);
    const std::uint32_t size = header.headerSize;

    std::uint8_t info[12 + 4 + 4 + kSkippedBeforeMasks + 16] = {};
    if (size == kCoreHeaderBytes) {
        if (readAt(file, sizeof start, info, 8) != 8) return false;
        header.width = le16(info);
        header.height = le16(info + 2);
        header.planes = le16(info + 4);
        header.bitsPerPixel = le16(info + 6);
        return true;
    }
    if (size < kShortestInfoHeader) return false;
    std::size_t wanted = 12;
    if (size >= kHeaderWithCompression) wanted += 4;
    if (size >= kHeaderWithImageSize) wanted += 4;  // the image size is not used
    if (size >= kHeaderWithColourMasks) wanted += kSkippedBeforeMasks + 12;
    if (size >= kHeaderWithAlphaMask) wanted += 4;
    if (readAt(file, sizeof start, info, wanted) != static_cast<std::int64_t>(wanted)) return false;
    header.width = static_cast<std::int32_t>(le32(info));
    header.height = static_cast<std::int32_t>(le32(info + 4));
    header.planes = le16(info + 8);
    header.bitsPerPixel = le16(info + 10);
    if (size >= kHeaderWithCompression) header.compression = le32(info + 12);
    const std::uint8_t* masks = info + 20 + kSkippedBeforeMasks;
    if (size >= kHeaderWithColourMasks) header.headerMasks = {le32(masks), le32(masks + 4), le32(masks + 8), 0};
    if (size >= kHeaderWithAlphaMask) header.headerMasks.alpha = le32(masks + 12);
    return true;
}

bool headerAccepted(const BmpHeader& header) {
    if (header.signature != kSignature) return false;
    if (header.planes > kMaxPlanes) return false;
    if (header.width <= 0) return false;
    if (header.height == 0) return false;
    if (header.compression > kBitFields) return false;
    // Run-length rows only come bottom row first.
    if (header.height < 0 && header.compression != kRgb && header.compression != kBitFields) return false;
    if (header.compression == kRle8 && header.bitsPerPixel != 8) return false;
    if (header.compression == kRle4 && header.bitsPerPixel != 4) return false;
    return true;
}

std::uint32_t tableEntryBytes(const BmpHeader& header) { return header.headerSize == kCoreHeaderBytes ? 3 : 4; }

// The table's entries, without checking for the end of the file: bytes
// that are not there read as 0. The table only reaches Palette once every
// check has passed.
bool readColourTable(const ImageFile& file, const BmpHeader& header, Picture& picture) {
    const std::uint32_t entryBytes = tableEntryBytes(header);
    const std::uint64_t tableStart = kFileHeaderBytes + header.headerSize;
    // An offset below the table's start wraps to a huge count, which the
    // depth then limits.
    const std::uint64_t room = picture.dataOffset - tableStart;
    picture.tableEntries =
        static_cast<std::size_t>(std::min<std::uint64_t>(room / entryBytes, 1u << picture.bitsPerPixel));

    std::uint8_t bytes[kPaletteEntries * 4] = {};
    if (readAt(file, tableStart, bytes, picture.tableEntries * entryBytes) < 0) return false;
    for (std::size_t i = 0; i < picture.tableEntries; ++i) {
        const std::uint8_t* entry = bytes + i * entryBytes;
        picture.table[i] = entry[2] | (entry[1] << 8) | (entry[0] << 16);
    }
    return true;
}

bool readMasks(const ImageFile& file, const BmpHeader& header, Picture& picture) {
    picture.masks.alpha = header.headerMasks.alpha;
    if (header.compression != kBitFields) {
        const bool shortPixels = picture.bitsPerPixel <= kMaxShortMaskedBits;
        picture.masks.red = shortPixels ? 0x7C00 : 0xFF0000;
        picture.masks.green = shortPixels ? 0x03E0 : 0x00FF00;
        picture.masks.blue = shortPixels ? 0x001F : 0x0000FF;
        return true;
    }
    // A header long enough to hold the masks has them inside; the 12 bytes
    // after a shorter one are its masks.
    if (header.headerSize >= kHeaderWithColourMasks) {
        picture.masks.red = header.headerMasks.red;
        picture.masks.green = header.headerMasks.green;
        picture.masks.blue = header.headerMasks.blue;
        return true;
    }
    const std::uint64_t tableBytes =
        picture.bitsPerPixel <= kMaxIndexedBits ? picture.tableEntries * tableEntryBytes(header) : 0;
    std::uint8_t bytes[kMaskBytes];
    const std::uint64_t at = sizeSum(kFileHeaderBytes + header.headerSize, tableBytes);
    if (readAt(file, at, bytes, kMaskBytes) != static_cast<std::int64_t>(kMaskBytes)) return false;
    picture.masks.red = le32(bytes);
    picture.masks.green = le32(bytes + 4);
    picture.masks.blue = le32(bytes + 8);
    return true;
}

// ---------------------------------------------------------------------------
// Pixel conversion

struct Channel {
    std::uint32_t shift = 0;
    std::uint32_t field = 0;
    std::uint32_t bits = 0;
};

Channel channelFor(std::uint32_t mask) {
    if (mask == 0) return {};
    const auto shift = static_cast<std::uint32_t>(std::countr_zero(mask));
    const std::uint32_t field = mask >> shift;
    return {shift, field, static_cast<std::uint32_t>(std::bit_width(field))};
}

// Widens or narrows a channel of `bits` bits to 8. Widths 4 to 8 repeat their
// top bits into the low ones, so a full channel becomes 255.
std::uint32_t scaleChannel(std::uint32_t value, std::uint32_t bits) {
    if (bits == 0) return 0;
    if (bits <= 3) return value << (8 - bits);
    if (bits <= 8) return (value << (8 - bits)) | (value >> (2 * bits - 8));
    return value >> (bits - 8);
}

struct MaskedFormat {
    Channel red, green, blue, alpha;
    bool hasAlpha = false;    // only 32-bit pictures with an alpha mask
    bool plainBytes = false;  // red, green, blue are whole bytes in their usual places
};

std::uint32_t convertMasked(const MaskedFormat& format, std::uint32_t value) {
    const auto channel = [value](const Channel& c) { return scaleChannel((value >> c.shift) & c.field, c.bits); };
    const std::uint32_t alpha = format.hasAlpha ? channel(format.alpha) : 0xFF;
    return alpha << 24 | channel(format.red) << 16 | channel(format.green) << 8 | channel(format.blue);
}

void storePixel(std::uint8_t* row, std::uint64_t x, std::uint32_t pixel) {
    // A raw file may have left a pitch that is not a multiple of 4.
    std::memcpy(row + x * 4, &pixel, 4);
}

// Turns the landing part of one file row into Image pixels.
struct RowConverter {
    std::uint32_t bitsPerPixel = 0;
    std::array<std::uint32_t, kPaletteEntries> colours{};  // Palette as pixels, for the indexed depths
    MaskedFormat format;

    void convert(const std::uint8_t* source, std::uint8_t* row, std::uint64_t count) const {
        if (bitsPerPixel < 8) {
            const std::uint32_t perByte = 8 / bitsPerPixel;
            const std::uint32_t valueMask = (1u << bitsPerPixel) - 1;
            for (std::uint64_t x = 0; x < count; ++x) {
                const std::uint32_t slot = static_cast<std::uint32_t>(x % perByte);
                const std::uint32_t index = (source[x / perByte] >> (8 - bitsPerPixel * (slot + 1))) & valueMask;
                storePixel(row, x, colours[index]);
            }
        } else if (bitsPerPixel == 8) {
            for (std::uint64_t x = 0; x < count; ++x) storePixel(row, x, colours[source[x]]);
        } else if (bitsPerPixel <= 16) {
            for (std::uint64_t x = 0; x < count; ++x) storePixel(row, x, convertMasked(format, le16(source + 2 * x)));
        } else if (bitsPerPixel <= 24) {
            convertTriples(source, row, count);
        } else {
            convertWords(source, row, count);
        }
    }

    void convertTriples(const std::uint8_t* source, std::uint8_t* row, std::uint64_t count) const {
        if (format.plainBytes) {
            // Four pixels at a time from two overlapping 8-byte words; the row
            // buffer has room for the last word's extra bytes.
            std::uint64_t x = 0;
            for (; x + 4 <= count; x += 4) {
                std::uint64_t low, high;
                std::memcpy(&low, source + 3 * x, 8);
                std::memcpy(&high, source + 3 * x + 6, 8);
                const std::uint32_t pixels[4] = {
                    kOpaque | static_cast<std::uint32_t>(low & 0xFFFFFF),
                    kOpaque | static_cast<std::uint32_t>(low >> 24 & 0xFFFFFF),
                    kOpaque | static_cast<std::uint32_t>(high & 0xFFFFFF),
                    kOpaque | static_cast<std::uint32_t>(high >> 24 & 0xFFFFFF),
                };
                std::memcpy(row + 4 * x, pixels, sizeof pixels);
            }
            for (; x < count; ++x) {
                const std::uint8_t* s = source + 3 * x;
                storePixel(row, x, kOpaque | s[0] | (s[1] << 8) | (s[2] << 16));
            }
            return;
        }
        for (std::uint64_t x = 0; x < count; ++x) {
            const std::uint8_t* s = source + 3 * x;
            storePixel(row, x, convertMasked(format, s[0] | (s[1] << 8) | (s[2] << 16)));
        }
    }

    void convertWords(const std::uint8_t* source, std::uint8_t* row, std::uint64_t count) const {
        if (format.plainBytes) {
            const std::uint32_t fixedAlpha = format.hasAlpha ? 0 : kOpaque;
            for (std::uint64_t x = 0; x < count; ++x) storePixel(row, x, le32(source + 4 * x) | fixedAlpha);
            return;
        }
        for (std::uint64_t x = 0; x < count; ++x) storePixel(row, x, convertMasked(format, le32(source + 4 * x)));
    }
};

RowConverter converterFor(const Picture& picture, const Palette& palette) {
    RowConverter converter;
    converter.bitsPerPixel = picture.bitsPerPixel;
    for (std::size_t i = 0; i < kPaletteEntries; ++i) {
        const std::uint32_t e = palette[i];
        converter.colours[i] = kOpaque | (e & 0xFF) << 16 | (e & 0xFF00) | (e >> 16 & 0xFF);
    }
    const Masks& m = picture.masks;
    MaskedFormat& f = converter.format;
    f = {channelFor(m.red), channelFor(m.green), channelFor(m.blue), channelFor(m.alpha), false, false};
    f.hasAlpha = picture.bitsPerPixel > 24 && m.alpha != 0;
    // With these masks every channel is a whole byte that the conversion
    // keeps as it is, so a pixel is the file's value with the alpha set.
    f.plainBytes =
        m.red == 0xFF0000 && m.green == 0x00FF00 && m.blue == 0x0000FF && (!f.hasAlpha || m.alpha == 0xFF000000u);
    return converter;
}

// ---------------------------------------------------------------------------
// Uncompressed rows

struct Target {
    std::uint8_t* pixels = nullptr;
    std::uint64_t pitch = 0;
    std::uint8_t* row(std::uint64_t y) const { return pixels + y * pitch; }
};

struct RowShape {
    std::uint64_t stride = 0;   // padded row size in the file
    std::uint64_t needed = 0;   // bytes of a row that must be in the file for it to count as read
    std::uint64_t landing = 0;  // bytes of a row that hold the landing pixels
};

RowShape rowShape(const Picture& picture) {
    RowShape shape;
    std::uint64_t pixelBytes = 0;
    if (picture.bitsPerPixel >= 8) {
        const std::uint64_t bytesPerPixel = (picture.bitsPerPixel + 7) / 8;
        pixelBytes = sizeProduct(bytesPerPixel, picture.width);
        shape.landing = bytesPerPixel * picture.landWidth;
        shape.needed = sizeSum(pixelBytes, 3) & ~std::uint64_t{3};  // the padding must be there too
    } else {
        const std::uint64_t perByte = 8 / picture.bitsPerPixel;
        pixelBytes = (picture.width + perByte - 1) / perByte;
        shape.landing = (picture.landWidth + perByte - 1) / perByte;
        shape.needed = pixelBytes;  // the padding is skipped unread
    }
    shape.stride = sizeSum(pixelBytes, 3) & ~std::uint64_t{3};
    return shape;
}

// Passes over `count` rows that land nowhere. Only whether they are all in the
// file matters, and the file's size says that without reading them.
bool skipRows(const ImageFile& file, const RowShape& shape, std::uint64_t count, std::uint64_t& position) {
    if (count == 0) return true;
    const std::uint64_t lastStart = sizeSum(position, sizeProduct(count - 1, shape.stride));
    if (sizeSum(lastStart, shape.needed) > file.size) return false;
    position = sizeSum(lastStart, shape.stride);
    return true;
}

LoadResult readRows(const ImageFile& file, const Picture& picture, const RowConverter& converter, const Target& target,
                    std::uint8_t* buffer) {
    const RowShape shape = rowShape(picture);
    const std::uint64_t unseen = picture.height - picture.landHeight;
    std::uint64_t position = picture.dataOffset;
    // A bottom-up file stores the lines below the Image first.
    if (!picture.topDown && !skipRows(file, shape, unseen, position)) return LoadResult::BadFile;
    for (std::uint64_t i = 0; i < picture.landHeight; ++i) {
        if (sizeSum(position, shape.needed) > file.size) return LoadResult::BadFile;
        if (readAt(file, position, buffer, shape.landing) != static_cast<std::int64_t>(shape.landing)) {
            return LoadResult::BadFile;
        }
        const std::uint64_t y = picture.topDown ? i : picture.landHeight - 1 - i;
        converter.convert(buffer, target.row(y), picture.landWidth);
        position = sizeSum(position, shape.stride);
    }
    if (picture.topDown && !skipRows(file, shape, unseen, position)) return LoadResult::BadFile;
    return LoadResult::Ok;
}

// ---------------------------------------------------------------------------
// Run-length rows

// Sequential bytes of the pixel data through one fixed buffer.
struct ByteStream {
    const ImageFile& file;
    std::uint64_t position;
    std::uint8_t* buffer;
    std::size_t filled = 0;
    std::size_t next = 0;
    bool failed = false;

    // The next byte, or -1 at the end of the data or after a read error.
    int get() {
        if (next == filled && !refill()) return -1;
        return buffer[next++];
    }

    bool refill() {
        const std::int64_t got = readAt(file, position, buffer, kStreamChunk);
        if (got <= 0) return false;
        position += static_cast<std::uint64_t>(got);
        filled = static_cast<std::size_t>(got);
        next = 0;
        return true;
    }

    // Consumes a run of zero bytes up to `limit` pairs, as far as whole pairs
    // go; the number of pairs consumed. Holes in a sparse file are zeros too,
    // so they are passed without reading them.
    std::uint64_t skipZeroPairs(std::uint64_t limit);
};

std::uint64_t ByteStream::skipZeroPairs(std::uint64_t limit) {
    std::uint64_t pairs = 0;
    while (pairs < limit) {
        if (next == filled) {
            const std::uint64_t hole = zeroBytesAt(file, position);
            if (hole >= 2) {
                const std::uint64_t taken = std::min(limit - pairs, hole / 2);
                pairs += taken;
                position += 2 * taken;
                continue;
            }
            if (!refill()) break;
        }
        std::uint64_t word = 0;
        if (limit - pairs >= 4 && next + sizeof word <= filled) {
            std::memcpy(&word, buffer + next, sizeof word);
            if (word == 0) {
                next += sizeof word;
                pairs += 4;
                continue;
            }
        }
        if (next + 1 >= filled) break;  // a pair split across the buffer's end
        if (buffer[next] != 0 || buffer[next + 1] != 0) break;
        next += 2;
        ++pairs;
    }
    return pairs;
}

struct RunDecoder {
    const Picture& picture;
    const RowConverter& converter;
    const Target& target;
    ByteStream& stream;
    std::uint64_t x = 0;
    std::uint64_t row = 0;  // rows passed in file order, bottom line first

    // Colours pixels x .. x+count-1 of the current row with one index, or
    // two alternating ones; whatever falls outside the Image is dropped.
    void fill(std::uint64_t count, std::uint32_t first, std::uint32_t second) {
        const std::uint64_t line = picture.height - 1 - row;
        if (line < picture.landHeight && x < picture.landWidth) {
            std::uint8_t* out = target.row(line);
            const std::uint64_t end = std::min(x + count, picture.landWidth);
            for (std::uint64_t at = x; at < end; ++at) {
                storePixel(out, at, converter.colours[(at - x) % 2 == 0 ? first : second]);
            }
        }
        x += count;
    }

    void put(std::uint32_t index) { fill(1, index, index); }

    // Absolute mode: count literal indices, padded to a 16-bit boundary.
    bool literal(std::uint32_t count) {
        const bool nibbles = picture.compression == kRle4;
        const std::uint32_t bytes = nibbles ? (count + 1) / 2 : count;
        for (std::uint32_t i = 0; i < bytes; ++i) {
            const int value = stream.get();
            if (value < 0) return false;
            if (!nibbles) {
                put(static_cast<std::uint32_t>(value));
                continue;
            }
            put(static_cast<std::uint32_t>(value) >> 4);
            if (2 * i + 1 < count) put(static_cast<std::uint32_t>(value) & 0xF);
        }
        return bytes % 2 == 0 || stream.get() >= 0;
    }

    LoadResult run() {
        for (;;) {
            const int first = stream.get();
            const int second = stream.get();
            if (first < 0 || second < 0) return LoadResult::BadFile;
            if (first > 0) {
                const auto value = static_cast<std::uint32_t>(second);
                if (picture.compression == kRle4) {
                    fill(static_cast<std::uint32_t>(first), value >> 4, value & 0xF);
                } else {
                    fill(static_cast<std::uint32_t>(first), value, value);
                }
                continue;
            }
            if (second == 0) {  // end of line
                x = 0;
                // Lines that land nowhere are often long runs of empty lines.
                if (++row < picture.height - picture.landHeight) {
                    row += stream.skipZeroPairs(picture.height - picture.landHeight - row);
                }
                if (row >= picture.height) return LoadResult::Ok;
            } else if (second == 1) {  // end of picture
                return LoadResult::Ok;
            } else if (second == 2) {  // move right and up
                const int right = stream.get();
                const int up = stream.get();
                if (right < 0 || up < 0) return LoadResult::BadFile;
                x += static_cast<std::uint64_t>(right);
                row += static_cast<std::uint64_t>(up);
                if (row >= picture.height) return LoadResult::Ok;
            } else if (!literal(static_cast<std::uint32_t>(second))) {
                return LoadResult::BadFile;
            }
        }
    }
};

// ---------------------------------------------------------------------------

// Works out the picture from the headers; false when the file is refused
// before anything has been touched.
bool readPicture(const ImageFile& file, const Image& image, Picture& picture) {
    BmpHeader header;
    if (!readHeaders(file, header)) return false;
    if (!headerAccepted(header)) return false;

    picture.width = static_cast<std::uint64_t>(header.width);
    picture.topDown = header.height < 0;
    picture.height = static_cast<std::uint64_t>(picture.topDown ? -header.height : header.height);
    picture.bitsPerPixel = header.bitsPerPixel;
    picture.compression = header.compression;
    picture.dataOffset = header.dataOffset;
    if (picture.dataOffset == 0) {
        picture.dataOffset = kFileHeaderBytes + header.headerSize;
        if (picture.bitsPerPixel <= kMaxIndexedBits) {
            picture.dataOffset += std::uint64_t{tableEntryBytes(header)} << picture.bitsPerPixel;
        }
    }
    if (picture.bitsPerPixel <= kMaxIndexedBits && !readColourTable(file, header, picture)) return false;
    picture.landWidth = std::min<std::uint64_t>(picture.width, static_cast<std::uint64_t>(image.width()));
    picture.landHeight = std::min<std::uint64_t>(picture.height, static_cast<std::uint64_t>(image.height()));
    if (!readMasks(file, header, picture)) return false;
    if (picture.bitsPerPixel > kMaxBitsPerPixel) return false;
    return true;
}

}  // namespace

LoadResult readBmp(const ImageFile& file, Image& image) {
    Screen* screen = openedScreen();
    if (screen == nullptr) return LoadResult::NotReady;
    Picture picture;
    if (!readPicture(file, image, picture)) return LoadResult::BadFile;

    const bool runLength = picture.compression == kRle8 || picture.compression == kRle4;
    const std::size_t bufferBytes = runLength                   ? kStreamChunk
                                    : picture.bitsPerPixel == 0 ? 1
                                                                : rowShape(picture).landing;
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[bufferBytes + kRowSlack]());
    if (!buffer) return LoadResult::BadFile;

    // The display thread stays out from the table's arrival in Palette to the
    // last row, so it never shows an Image half converted.
    lockScreen();
    std::copy_n(picture.table.begin(), picture.tableEntries, screen->palette.begin());
    if (picture.tableEntries > 0) screenWritten();  // a palette Screen shows through the table
    const RowConverter converter = converterFor(picture, screen->palette);
    const Target target{image.pixels(), static_cast<std::uint64_t>(image.pitch())};
    LoadResult result = LoadResult::BadFile;  // a depth of 0 has no rows to read
    if (runLength) {
        ByteStream stream{file, picture.dataOffset, buffer.get()};
        result = RunDecoder{picture, converter, target, stream}.run();
    } else if (picture.bitsPerPixel > 0) {
        result = readRows(file, picture, converter, target, buffer.get());
    }
    unlockScreen(1, 0);
    return result;
}

}  // namespace pizzadrop
