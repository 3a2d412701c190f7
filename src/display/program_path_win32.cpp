#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>

#include "display/program_path.h"

namespace pizzadrop {

std::string programPath() {
    char path[kProgramPathChars + 1] = {};
    // A longer path is cut to the buffer, its zero included.
    const DWORD n = GetModuleFileNameA(nullptr, path, static_cast<DWORD>(sizeof path));
    return std::string(path, std::min<std::size_t>(n, kProgramPathChars));
}

char programPathSeparator() { return '\\'; }

}  // namespace pizzadrop
