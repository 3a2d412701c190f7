// libFuzzer entry for loadImage: every input is a picture file, loaded into
// one of the scene's two Images on a Screen opened once on the dummy driver.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "image/image.h"

namespace {

using namespace pizzadrop;

struct Target {
    Image* image = nullptr;
    std::uint8_t header[kImageHeaderBytes] = {};  // as made: raw inputs overwrite it
};

Target targets[2];
int file = -1;
char path[64];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (openScreen(415, 600, 32, 0, 0, 0) != 0) std::abort();
    // libFuzzer ends with exit(): the display thread has to be gone by then.
    std::atexit(closeScreen);
    targets[0].image = createImage(447, 632);
    targets[1].image = createImage(94, 92);
    for (Target& t : targets) {
        if (t.image == nullptr) std::abort();
        std::memcpy(t.header, t.image->block, sizeof t.header);
    }
    file = ::memfd_create("picture", MFD_CLOEXEC);
    if (file < 0) std::abort();
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The header is put back first, so that what a raw input left behind does
    // not change how the next input is read.
    Target& target = targets[size % 2];
    std::memcpy(target.image->block, target.header, sizeof target.header);
    if (::ftruncate(file, 0) != 0 || ::pwrite(file, data, size, 0) != static_cast<ssize_t>(size)) std::abort();

    const LoadResult result = loadImage(path, target.image);
    if (static_cast<int>(result) < 0 || static_cast<int>(result) > 3) std::abort();
    // Only the raw format may change the header, and never into one that
    // walks past the block.
    if (!imageLayoutValid(*target.image)) std::abort();
    if (size > 0 && data[0] == 0x42 && std::memcmp(target.image->block, target.header, sizeof target.header) != 0) {
        std::abort();
    }
    return 0;
}
