#include "input/keys.h"

#include <windows.h>

namespace pizzadrop {
namespace {

constexpr UINT kCodePage437 = 437;

}  // namespace

// Windows converts through its own tables: UTF-8 to UTF-16, then to code page
// 437 without best-fit guesses, so that a character the code page lacks is
// the replacement byte, as on Linux, and never a look-alike letter. Nothing
// is opened: the converter is only a mark that the code page is installed.
CodePage437::CodePage437() : converter_(IsValidCodePage(kCodePage437) ? this : nullptr) {}

CodePage437::~CodePage437() = default;

int CodePage437::byteFor(const char* sequence, std::size_t length) const {
    if (!converter_) return 0;
    wchar_t wide[2];
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, sequence, static_cast<int>(length),
                                          wide, 2);
    if (units <= 0) return kReplacementByte;
    char out[8];
    BOOL replaced = FALSE;
    const int bytes = WideCharToMultiByte(kCodePage437, WC_NO_BEST_FIT_CHARS, wide, units, out, sizeof out,
                                          &kReplacementByte, &replaced);
    if (bytes != 1 || replaced) return kReplacementByte;
    return static_cast<unsigned char>(out[0]);
}

}  // namespace pizzadrop
