#include "image/image.h"
#include "image/platform.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>

namespace pizzadrop {
namespace {

HANDLE handleOf(const ImageFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

}  // namespace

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
    file.handle = reinterpret_cast<std::intptr_t>(handle);
    file.size = static_cast<std::uint64_t>(size.QuadPart);
    return true;
}

void closeFile(const ImageFile& file) { CloseHandle(handleOf(file)); }

std::int64_t readOnce(const ImageFile& file, std::uint64_t at, std::uint8_t* out, std::size_t count) {
    // ReadFile counts in 32 bits; the position goes with each read, so no
    // file pointer is shared between readers.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count, 0x7FFFFFFF));
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!ReadFile(handleOf(file), out, wanted, &got, &where)) return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return got;
}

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
    if (!DeviceIoControl(handleOf(file), FSCTL_QUERY_ALLOCATED_RANGES, &asked, sizeof asked, &first, sizeof first,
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

// The files are on the disk already.
void afterPicturesArrive(void (*next)()) { next(); }

}  // namespace pizzadrop
