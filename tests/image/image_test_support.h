#pragma once

// Shared by the image tests: a Screen on the dummy driver, a scratch folder,
// a small BMP writer and helpers to look at an Image's pixels.

#include <gtest/gtest.h>
#include <stdlib.h>

#if defined(_WIN32)
#include <windows.h>
#include <winioctl.h>
#undef LoadImage  // user32's, which would rename the tests of ours
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "display/display.h"
#include "image/image.h"

namespace pizzadrop::testing {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A BMP file put together field by field, so that a test can get any one of
// them wrong. The defaults give a valid 1 × 1 24-bit picture.
struct BmpBuilder {
    std::uint16_t signature = 0x4D42;
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t planes = 1;
    std::uint16_t bitsPerPixel = 24;
    std::uint32_t compression = 0;
    std::optional<std::uint32_t> dataOffset;                    // default: where the pixel data starts
    std::vector<std::uint32_t> table;                           // 0x00RRGGBB, written blue, green, red (, 0)
    std::optional<std::array<std::uint32_t, 3>> trailingMasks;  // 12 bytes after the table
    std::array<std::uint32_t, 4> headerMasks{};                 // red, green, blue, alpha, as far as the header reaches
    Bytes pixels;                                               // everything from the pixel-data offset on

    Bytes bytes() const {
        Bytes info;
        put32(info, headerSize);
        if (headerSize == 12) {
            put16(info, static_cast<std::uint32_t>(width));
            put16(info, static_cast<std::uint32_t>(height));
            put16(info, planes);
            put16(info, bitsPerPixel);
        } else {
            put32(info, static_cast<std::uint32_t>(width));
            put32(info, static_cast<std::uint32_t>(height));
            put16(info, planes);
            put16(info, bitsPerPixel);
            put32(info, compression);
            while (info.size() < 40) info.push_back(0);
            for (std::uint32_t mask : headerMasks) put32(info, mask);
            info.resize(std::max<std::size_t>(headerSize, 4), 0);
        }
        Bytes extra;
        for (std::uint32_t entry : table) {
            extra.push_back(static_cast<std::uint8_t>(entry));
            extra.push_back(static_cast<std::uint8_t>(entry >> 8));
            extra.push_back(static_cast<std::uint8_t>(entry >> 16));
            if (headerSize != 12) extra.push_back(0);
        }
        if (trailingMasks) {
            for (std::uint32_t mask : *trailingMasks) put32(extra, mask);
        }
        const auto start = static_cast<std::uint32_t>(14 + info.size() + extra.size());
        Bytes out;
        put16(out, signature);
        put32(out, static_cast<std::uint32_t>(start + pixels.size()));
        put32(out, 0);
        put32(out, dataOffset.value_or(start));
        out.insert(out.end(), info.begin(), info.end());
        out.insert(out.end(), extra.begin(), extra.end());
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
};

// Rows given in file order, each padded to a multiple of 4 bytes.
inline Bytes paddedRows(const std::vector<Bytes>& rows) {
    Bytes out;
    for (const Bytes& row : rows) {
        out.insert(out.end(), row.begin(), row.end());
        out.resize((out.size() + 3) & ~std::size_t{3}, 0);
    }
    return out;
}

inline std::uint32_t pixelAt(const Image& image, int x, int y) {
    std::uint32_t value;
    std::memcpy(&value, image.pixels() + static_cast<std::size_t>(y) * image.pitch() + 4 * x, 4);
    return value;
}

inline Bytes blockOf(const Image& image) { return Bytes(image.block, image.block + image.blockSize); }

// A new folder of its own under the system's temporary folder; empty when
// none could be made.
inline std::filesystem::path makeScratchFolder() {
#if defined(_WIN32)
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    const std::string prefix = "pizzadrop-image-" + std::to_string(GetCurrentProcessId()) + "-";
    for (unsigned n = 0; n < 1000; ++n) {
        std::filesystem::path candidate = base / (prefix + std::to_string(GetTickCount() + n));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) return candidate;
    }
    return {};
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "pizzadrop-image-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
#endif
}

// Writes a file of `size` bytes that holds `head` at its start and `tail` at
// its end, with a hole between them.
inline std::string writeSparse(const std::filesystem::path& path, const Bytes& head, std::uint64_t size,
                               const Bytes& tail) {
#if defined(_WIN32)
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    DWORD ignored = 0;
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);  // else plain zeros
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    const auto writeAt = [file](const Bytes& bytes, std::uint64_t at) {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &where));
        EXPECT_EQ(written, bytes.size());
    };
    writeAt(head, 0);
    writeAt(tail, size - tail.size());
    CloseHandle(file);
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    EXPECT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    EXPECT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
#endif
    return path.string();
}

// Opens the Screen as the toy does and gives each test a scratch folder.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0) << screenError();
        scratch_ = makeScratchFolder();
        ASSERT_FALSE(scratch_.empty());
    }

    void TearDown() override {
        for (Image* image : images_) destroyImage(image);
        closeScreen();
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    // An Image that the fixture destroys.
    Image* make(int width, int height, std::optional<std::uint32_t> fill = std::nullopt) {
        Image* image = createImage(width, height, fill);
        if (image != nullptr) images_.push_back(image);
        return image;
    }

    std::string write(const std::string& name, const Bytes& bytes) {
        const std::string path = (scratch_ / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    LoadResult load(const Bytes& bytes, Image* image) { return loadImage(write("picture.bmp", bytes).c_str(), image); }

    Palette& palette() { return openedScreen()->palette; }

    std::filesystem::path scratch_;
    std::vector<Image*> images_;
};

}  // namespace pizzadrop::testing
