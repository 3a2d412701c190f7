#include "image/image.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <memory>
#include <new>

#include "display/display.h"
#include "image/reader.h"

namespace pizzadrop {
namespace {

constexpr std::uint32_t kBytesPerPixel = 4;    // the Screen's 32-bit pixels
constexpr std::uint64_t kPitchAlignment = 16;  // every row starts on a 16-byte boundary
constexpr std::size_t kBlockAlignment = 32;    // the block, and so its header, on a 32-byte boundary
// The Image record sits in front of its block, so one allocation holds both
// and destroyImage frees them at once.
constexpr std::size_t kRecordBytes = 32;
static_assert(sizeof(Image) <= kRecordBytes && kRecordBytes % kBlockAlignment == 0);
// Pixels and header fields are read and written as native words; the block's
// layout is little-endian, as every processor the toy is built for is.
static_assert(std::endian::native == std::endian::little, "the Image block is little-endian");

constexpr std::size_t kPathChars = 259;  // only this much of a path names the file
constexpr std::uint8_t kBmpMarker = 0x42;
constexpr std::uint8_t kRawShortMarker = 0xFD;  // 4 ignored bytes, then a 16-bit length
constexpr std::uint8_t kRawLongMarker = 0xFE;   // a 32-bit length
constexpr std::uint64_t kRawShortPrologue = 7;
constexpr std::uint64_t kRawLongPrologue = 5;

// The source of Image versions; 0 is never handed out.
std::atomic<std::uint64_t> lastImageVersion{0};

// Closes the file on every way out of loadImage.
struct OpenFile {
    ImageFile file;
    ~OpenFile();
};

OpenFile::~OpenFile() {
    if (file.handle != ImageFile::kNone) closeFile(file);
}

}  // namespace

std::int64_t readAt(const ImageFile& file, std::uint64_t position, void* into, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(into);
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t at = sizeSum(position, done);
        if (at >= file.size) break;
        const std::int64_t got = readOnce(file, at, out + done, count - done);
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

bool headerDescribesBlock(const std::uint8_t* header, std::uint64_t blockSize) {
    if (blockSize < static_cast<std::uint64_t>(kImageHeaderBytes)) return false;
    const std::int64_t width = static_cast<std::int32_t>(le32(header + 8));
    const std::int64_t height = static_cast<std::int32_t>(le32(header + 12));
    const std::int64_t pitch = static_cast<std::int32_t>(le32(header + 16));
    if (le32(header) != kImageType || le32(header + 4) != kBytesPerPixel) return false;
    if (width <= 0 || height <= 0) return false;
    if (pitch < width * kBytesPerPixel) return false;
    // Both factors are below 2^31, so the product cannot wrap.
    const std::uint64_t rows = static_cast<std::uint64_t>(pitch) * static_cast<std::uint64_t>(height);
    return kImageHeaderBytes + rows <= blockSize;
}

bool imageLayoutValid(const Image& image) {
    if (image.block == nullptr) return false;
    return headerDescribesBlock(image.block, image.blockSize);
}

Image* createImage(int width, int height, std::optional<std::uint32_t> fill) {
    if (openedScreen() == nullptr) return nullptr;
    if (width <= 0 || height <= 0) return nullptr;
    const std::uint64_t pitch =
        (static_cast<std::uint64_t>(width) * kBytesPerPixel + kPitchAlignment - 1) & ~(kPitchAlignment - 1);
    // The header keeps the pitch in a signed 32-bit word.
    if (pitch > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return nullptr;
    const std::uint64_t blockSize = kImageHeaderBytes + pitch * static_cast<std::uint64_t>(height);
    const std::uint64_t allocation = (kRecordBytes + blockSize + kBlockAlignment - 1) & ~(kBlockAlignment - 1);
    // Sizes are worked out in 64 bits; a 32-bit address space cannot hold
    // every block they allow.
    if (allocation > std::numeric_limits<std::size_t>::max()) return nullptr;
    // The language's aligned allocation, alike on every platform (Windows'
    // C library has no aligned_alloc).
    void* memory = ::operator new(static_cast<std::size_t>(allocation), std::align_val_t{kBlockAlignment},
                                  std::nothrow);
    if (memory == nullptr) return nullptr;

    auto* bytes = static_cast<std::uint8_t*>(memory);
    auto* image = new (memory) Image{bytes + kRecordBytes, static_cast<std::size_t>(blockSize)};
    const std::uint32_t header[5] = {kImageType, kBytesPerPixel, static_cast<std::uint32_t>(width),
                                     static_cast<std::uint32_t>(height), static_cast<std::uint32_t>(pitch)};
    std::memcpy(image->block, header, sizeof header);
    std::memset(image->block + sizeof header, 0, kImageHeaderBytes - sizeof header);
    std::fill_n(reinterpret_cast<std::uint32_t*>(image->pixels()), (blockSize - kImageHeaderBytes) / kBytesPerPixel,
                fill.value_or(kMaskColour));
    imageWritten(image);
    return image;
}

void imageWritten(Image* image) {
    if (image != nullptr) image->version = ++lastImageVersion;
}

void destroyImage(Image* image) {
    if (image == nullptr) return;
    image->~Image();
    ::operator delete(image, std::align_val_t{kBlockAlignment});
}

LoadResult readRaw(const ImageFile& file, std::uint8_t marker, Image& image) {
    if (openedScreen() == nullptr) return LoadResult::NotReady;
    const std::uint64_t prologueBytes = marker == kRawShortMarker ? kRawShortPrologue : kRawLongPrologue;
    std::uint8_t prologue[kRawShortPrologue];
    if (readAt(file, 0, prologue, prologueBytes) != static_cast<std::int64_t>(prologueBytes)) {
        return LoadResult::BadFile;
    }
    const std::uint64_t declared = marker == kRawShortMarker ? le16(prologue + 5) : le32(prologue + 1);
    const std::uint64_t present = std::min(declared, file.size - prologueBytes);
    if (present > image.blockSize) return LoadResult::BadFile;

    // The data goes into a buffer first, so that a refused header leaves the
    // Image exactly as it was.
    std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[std::max<std::uint64_t>(present, 1)]);
    if (!data) return LoadResult::BadFile;
    const std::int64_t got = readAt(file, prologueBytes, data.get(), present);
    if (got < 0) return LoadResult::BadFile;
    const auto length = static_cast<std::size_t>(got);

    std::uint8_t header[kImageHeaderBytes];
    std::memcpy(header, image.block, sizeof header);
    std::memcpy(header, data.get(), std::min(length, sizeof header));
    if (!headerDescribesBlock(header, image.blockSize)) return LoadResult::BadFile;
    std::memcpy(image.block, data.get(), length);
    return LoadResult::Ok;
}

LoadResult loadImage(const char* path, Image* image) {
    if (image == nullptr || !imageLayoutValid(*image)) return LoadResult::BadFile;
    if (path == nullptr) return LoadResult::CannotOpen;
    // Any load past this point may write the block, even one that fails.
    imageWritten(image);
    char name[kPathChars + 1] = {};
    std::memcpy(name, path, strnlen(path, kPathChars));

    OpenFile open;
    if (!openRegularFile(name, open.file)) return LoadResult::CannotOpen;
    std::uint8_t first = 0;
    if (readAt(open.file, 0, &first, 1) != 1) return LoadResult::BadFile;
    if (first == kBmpMarker) return readBmp(open.file, *image);
    if (first == kRawShortMarker || first == kRawLongMarker) return readRaw(open.file, first, *image);
    return LoadResult::BadFile;
}

}  // namespace pizzadrop
