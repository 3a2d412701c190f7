#include "display/program_path.h"

namespace pizzadrop {

// The page shows no caption, and the program has no file system to ask.
std::string programPath() { return std::string(); }

char programPathSeparator() { return '/'; }

}  // namespace pizzadrop
