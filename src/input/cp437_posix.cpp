#include "input/keys.h"

#include <iconv.h>

namespace pizzadrop {

// iconv's own tables: glibc's on the desktop, musl's in the page.
CodePage437::CodePage437() {
    iconv_t cd = iconv_open("CP437", "UTF-8");
    converter_ = cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd;
}

CodePage437::~CodePage437() {
    if (converter_) iconv_close(static_cast<iconv_t>(converter_));
}

int CodePage437::byteFor(const char* sequence, std::size_t length) const {
    if (!converter_) return 0;
    auto* cd = static_cast<iconv_t>(converter_);
    char out[8];
    char* in = const_cast<char*>(sequence);
    char* outPtr = out;
    std::size_t inLeft = length;
    std::size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    // glibc refuses a character that the code page lacks; musl (Emscripten's
    // C library) writes its own substitute and counts the conversion as not
    // reversible. Either way the character becomes ours.
    if (result != 0 || outPtr - out != 1) return kReplacementByte;
    return static_cast<unsigned char>(out[0]);
}

}  // namespace pizzadrop
