#include "image/image.h"
#include "image/platform.h"

// The page's program has no file system: its pictures are the files that
// the page fetched and handed over by name (src/app/web/index.html), which
// it fetches while the program downloads and starts. The page's side is
// web/pictures.js.
extern "C" {
int pizzadrop_picture_open(const char* name, double* size);  // a handle, or -1 for a picture not handed over
int pizzadrop_picture_read(int handle, double at, void* out, int count);
void pizzadrop_picture_close(int handle);
void pizzadrop_pictures_then(void (*next)());  // next, once the page has every picture or knows it missing
}

namespace pizzadrop {

bool openRegularFile(const char* path, ImageFile& file) {
    double size = 0;
    const int handle = pizzadrop_picture_open(path, &size);
    if (handle < 0) return false;
    file.handle = handle;
    file.size = static_cast<std::uint64_t>(size);
    return true;
}

void closeFile(const ImageFile& file) { pizzadrop_picture_close(static_cast<int>(file.handle)); }

std::int64_t readOnce(const ImageFile& file, std::uint64_t at, std::uint8_t* out, std::size_t count) {
    // A read at a time is at most what an int counts; the readers ask again.
    constexpr std::size_t kMost = 1 << 30;
    return pizzadrop_picture_read(static_cast<int>(file.handle), static_cast<double>(at), out,
                                  static_cast<int>(count < kMost ? count : kMost));
}

void afterPicturesArrive(void (*next)()) { pizzadrop_pictures_then(next); }

// The handed-over bytes have no holes.
std::uint64_t zeroBytesAt(const ImageFile&, std::uint64_t) { return 0; }

}  // namespace pizzadrop
