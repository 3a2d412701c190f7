#include "image/image.h"
#include "image/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pizzadrop {
namespace {

int descriptor(const ImageFile& file) { return static_cast<int>(file.handle); }

}  // namespace

// Anything but a regular file (a directory, a FIFO, a device) is refused
// before a byte is read: those would block or never end.
bool openRegularFile(const char* path, ImageFile& file) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        ::close(fd);
        return false;
    }
    file.handle = fd;
    file.size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

void closeFile(const ImageFile& file) { ::close(descriptor(file)); }

std::int64_t readOnce(const ImageFile& file, std::uint64_t at, std::uint8_t* out, std::size_t count) {
    for (;;) {
        const ssize_t got = ::pread(descriptor(file), out, count, static_cast<off_t>(at));
        if (got >= 0 || errno != EINTR) return got;
    }
}

std::uint64_t zeroBytesAt(const ImageFile& file, std::uint64_t position) {
    if (position >= file.size) return 0;
#if defined(SEEK_DATA)
    const off_t data = ::lseek(descriptor(file), static_cast<off_t>(position), SEEK_DATA);
    // No data after the position: a hole runs to the end of the file.
    if (data < 0) return errno == ENXIO ? file.size - position : 0;
    return std::min(static_cast<std::uint64_t>(data), file.size) - position;
#else
    return 0;  // a file system that cannot tell where data lies: the zeros are read
#endif
}

// The files are on the disk already.
void afterPicturesArrive(void (*next)()) { next(); }

}  // namespace pizzadrop
