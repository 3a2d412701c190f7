#pragma once

// What each platform gives the picture readers, in a file of its own that the
// build picks (file_<platform>.cpp): opening a regular file, positioned
// reads, and where a sparse file's holes lie; and when the pictures can be
// had (afterPicturesArrive, in image.h). Not part of the module's public
// header.

#include <cstddef>
#include <cstdint>

namespace pizzadrop {

// An open regular file, read at explicit positions, so that no reader depends
// on where another left the file position.
struct ImageFile {
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t handle = kNone;  // the platform's: a file descriptor, or a Windows file handle
    std::uint64_t size = 0;        // taken when opened; later growth is not read
    // Its file system said once that it cannot list where data lies: the
    // zeros are read, without asking again.
    mutable bool noRanges = false;
};

// Opens the file for reading and takes its size; false, with nothing left
// open, for a file that is missing, unreadable or not a regular file on a
// disk (a folder, a device, a pipe would block or never end).
bool openRegularFile(const char* path, ImageFile& file);

void closeFile(const ImageFile& file);

// One read at a position: the bytes read, 0 at the end of the file, or -1.
// It may read fewer than asked for.
std::int64_t readOnce(const ImageFile& file, std::uint64_t at, std::uint8_t* out, std::size_t count);

// How many bytes from the position on are known to be zero without reading
// them: the rest of a hole in a sparse file, else 0.
std::uint64_t zeroBytesAt(const ImageFile& file, std::uint64_t position);

}  // namespace pizzadrop
