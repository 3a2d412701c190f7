#include "image/image.h"

#if defined(_WIN32)
#include <windows.h>
#include <winioctl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdlib>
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

#if defined(_WIN32)

OpenFile::~OpenFile() {
    if (file.handle != nullptr) CloseHandle(file.handle);
}

// Opens a file on a disk, in binary: Windows reads every byte as it is. Others
// may write to it or delete it meanwhile; a file that another program holds
// with no sharing is refused at once, and so is a folder (no backup
// semantics asked for) or a device, a pipe or a console.
bool openRegularFile(const char* path, ImageFile& file) {
    const HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size) || size.QuadPart < 0) {
        CloseHandle(handle);
        return false;
    }
    file.handle = handle;
    file.size = static_cast<std::uint64_t>(size.QuadPart);
    return true;
}

// One read at a position: the bytes read, 0 at the end of the file, or -1.
std::int64_t readOnce(const ImageFile& file, std::uint64_t at, std::uint8_t* out, std::size_t count) {
    // ReadFile counts in 32 bits; the position goes with each read, so no
    // file pointer is shared between readers.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count, 0x7FFFFFFF));
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!ReadFile(file.handle, out, wanted, &got, &where)) return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return got;
}

#else

OpenFile::~OpenFile() {
    if (file.fd >= 0) ::close(file.fd);
}

// Opens a regular file. Anything else (a directory, a FIFO, a device) is
// refused before a byte is read: those would block or never end.
bool openRegularFile(const char* path, ImageFile& file) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        ::close(fd);
        return false;
    }
    file.fd = fd;
    file.size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

// One read at a position: the bytes read, 0 at the end of the file, or -1.
std::int64_t readOnce(const ImageFile& file, std::uint64_t at, std::uint8_t* out, std::size_t count) {
    for (;;) {
        const ssize_t got = ::pread(file.fd, out, count, static_cast<off_t>(at));
        if (got >= 0 || errno != EINTR) return got;
    }
}

#endif

}  // namespace

#if defined(_WIN32)

std::uint64_t zeroBytesAt(const ImageFile& file, std::uint64_t position) {
    if (position >= file.size || file.noRanges) return 0;
    // The file system lists the ranges that hold data; a sparse file's holes
    // lie between them. A file system that cannot say (FAT, or Wine) is
    // asked once: the zeros are read.
    FILE_ALLOCATED_RANGE_BUFFER asked{};
    asked.FileOffset.QuadPart = static_cast<LONGLONG>(position);
    asked.Length.QuadPart = static_cast<LONGLONG>(file.size - position);
    FILE_ALLOCATED_RANGE_BUFFER first{};
    DWORD returned = 0;
    if (!DeviceIoControl(file.handle, FSCTL_QUERY_ALLOCATED_RANGES, &asked, sizeof asked, &first, sizeof first,
                         &returned, nullptr) &&
        GetLastError() != ERROR_MORE_DATA) {
        file.noRanges = true;
        return 0;
    }
    // No data after the position: a hole runs to the end of the file.
    if (returned < sizeof first) return file.size - position;
    const auto data = static_cast<std::uint64_t>(first.FileOffset.QuadPart);
    return data > position ? std::min(data, file.size) - position : 0;
}

#else

std::uint64_t zeroBytesAt(const ImageFile& file, std::uint64_t position) {
    if (position >= file.size) return 0;
#if defined(SEEK_DATA)
    const off_t data = ::lseek(file.fd, static_cast<off_t>(position), SEEK_DATA);
    // No data after the position: a hole runs to the end of the file.
    if (data < 0) return errno == ENXIO ? file.size - position : 0;
    return std::min(static_cast<std::uint64_t>(data), file.size) - position;
#else
    return 0;  // a file system that cannot tell where data lies: the zeros are read
#endif
}

#endif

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
#if defined(_WIN32)
    // Windows' C library has no aligned_alloc; its own pair frees alike.
    void* memory = _aligned_malloc(allocation, kBlockAlignment);
#else
    void* memory = std::aligned_alloc(kBlockAlignment, allocation);
#endif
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
#if defined(_WIN32)
    _aligned_free(image);
#else
    std::free(image);
#endif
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
