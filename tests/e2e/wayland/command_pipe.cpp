/*
 * Starts an input tool, passing it the read end of a close-on-exec pipe, and waits for its "ready"
 * line; the tool is then driven by lines written to the pipe. commands_ counts the lines that were
 * written, so the Nth command waits for "ok N" or "error N". stop closes the write end, which
 * gives the tool end of file, then kills it.
 */
#include "command_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

namespace pizzadrop::e2e {

bool CommandPipe::start(std::vector<std::string> argv, const std::string& workDir, const std::string& what,
                        std::string& why) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        why = "no pipe for " + what + "'s commands";
        return false;
    }
    argv.insert(argv.end(), {"--fd", std::to_string(ends[0])});
    const bool started = tool_.start(argv, workDir, std::nullopt, ends[0]);
    // Only the tool keeps the read end open, so closing input_ in stop ends its input.
    close(ends[0]);
    input_ = ends[1];
    if (!started || !waitUntil([&] { return !tool_.running() || tool_.standardOutput() == "ready\n"; }) ||
        !tool_.running()) {
        tool_.waitExit(std::chrono::milliseconds(100));
        why = what + " did not come up; it " + tool_.state() + ": " + tool_.standardError();
        return false;
    }
    return true;
}

bool CommandPipe::command(const std::string& line) {
    const std::string sent = line + "\n";
    if (write(input_, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) return false;
    // The count goes up only after a full write. The third command, for example, waits for "\nok
    // 3\n"; the newlines stop "ok 3" from matching "ok 31".
    const std::string number = std::to_string(++commands_);
    bool taken = false;
    waitUntil([&] {
        const std::string out = tool_.standardOutput();
        taken = out.find("\nok " + number + "\n") != std::string::npos;
        return taken || out.find("\nerror " + number + "\n") != std::string::npos || !tool_.running();
    });
    return taken;
}

void CommandPipe::stop() {
    // The guard stops a second stop, as the destructor would make, from closing the descriptor
    // again.
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
    tool_.waitExit(std::chrono::milliseconds(500));
    tool_.kill();
}

}  // namespace pizzadrop::e2e
