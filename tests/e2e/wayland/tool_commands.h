#pragma once

// What the harness's input tools (virtual_pointer.cpp, kwin_fake_input.cpp,
// mutter_remote.cpp) share: where their commands come from and how each is
// answered. The session writes them commands, one a line, on a pipe of its
// own whose read end --fd names; a tool prints "ok N" once it has carried
// out a command, N counting the commands, or "error N" where it could not
// or the line is not one, so that the session knows when each has arrived.

#include <functional>
#include <optional>
#include <string>

namespace pizzadrop::e2e {

// The file descriptor that --fd names, 0 (standard input) without it;
// nullopt, with a word on the usage, for any other arguments.
std::optional<int> commandFd(int argc, char** argv);

// Reads commands from fd until its end or a "quit" (answered "ok"), and
// answers each: carry is true when it carried the command out, false when
// not or the line is not one, and nullopt when the tool cannot go on (its
// compositor went away), which ends the commands with that one unanswered.
// 0 at the end of the commands, 1 when carry gave up, 2 when fd cannot be
// read.
int answerCommands(int fd, const std::function<std::optional<bool>(const std::string& line)>& carry);

}  // namespace pizzadrop::e2e
