#pragma once

// A session's input tool (virtual_pointer.cpp, kwin_fake_input.cpp,
// mutter_remote.cpp) and the pipe its commands go down: the tool reads them
// one a line from the pipe's read end, which --fd names, and answers each
// "ok N" or "error N" on its standard output, N counting the commands
// (tool_commands.h), so that a command returns once the tool has carried it
// out.

#include <string>
#include <vector>

#include "process.h"

namespace pizzadrop::e2e {

class CommandPipe {
public:
    CommandPipe() = default;
    ~CommandPipe() { stop(); }
    CommandPipe(const CommandPipe&) = delete;
    CommandPipe& operator=(const CommandPipe&) = delete;

    // Starts argv (the environment and the tool) with --fd and the pipe's
    // read end after it, in workDir; true once the tool says it is ready.
    // Else why says what went wrong, the tool named as what.
    bool start(std::vector<std::string> argv, const std::string& workDir, const std::string& what, std::string& why);
    // Sends the line; true once the tool has answered it "ok".
    bool command(const std::string& line);
    // Closes the pipe, which ends the tool's commands, gives it half a
    // second to end on that, then kills it.
    void stop();

private:
    Process tool_;
    int input_ = -1;  // the write end of the tool's commands
    long commands_ = 0;
};

}  // namespace pizzadrop::e2e
