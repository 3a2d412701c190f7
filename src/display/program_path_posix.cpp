/*
 * Reads the running program's path through the /proc/self/exe link, with '/' as its separator.
 */
#include <unistd.h>

#include "display/program_path.h"

namespace pizzadrop {

std::string programPath() {
    char path[kProgramPathChars + 1] = {};
    // readlink writes no terminating zero and returns -1 on failure, which gives an empty path.
    const ssize_t n = readlink("/proc/self/exe", path, kProgramPathChars);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

char programPathSeparator() { return '/'; }

}  // namespace pizzadrop
