#pragma once

// The running program file's path, for the window's caption: one file a
// platform, chosen in CMakeLists.txt (program_path_win32.cpp on Windows,
// program_path_posix.cpp on Linux, program_path_web.cpp in the page, which
// shows no caption).

#include <cstddef>
#include <string>

namespace pizzadrop {

// The path is read into a buffer of 127 characters, its zero included: a
// longer one is cut.
constexpr std::size_t kProgramPathChars = 126;

// The full path as the system reports it, at most kProgramPathChars long;
// empty when the system does not say.
std::string programPath();

// The system's directory separator in that path.
char programPathSeparator();

}  // namespace pizzadrop
