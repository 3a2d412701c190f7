/*
 * Picks the descriptor that commands come from and answers each line it reads with a numbered "ok"
 * or "error", so the session can match answers to the commands it wrote.
 */
#include "tool_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace pizzadrop::e2e {

std::optional<int> commandFd(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--fd") == 0) return std::atoi(argv[2]);
    if (argc == 1) return 0;
    std::fprintf(stderr, "usage: %s [--fd N]\n", argv[0]);
    return std::nullopt;
}

int answerCommands(int fd, const std::function<std::optional<bool>(const std::string& line)>& carry) {
    FILE* commands = fd == 0 ? stdin : fdopen(fd, "r");
    if (!commands) return 2;
    char buffer[256];
    bool quit = false;
    // A line longer than 255 characters arrives in pieces, each counted and answered as a command
    // of its own.
    for (long count = 1; !quit && std::fgets(buffer, sizeof buffer, commands); ++count) {
        std::string verb;
        std::istringstream(buffer) >> verb;
        quit = verb == "quit";
        // "quit" never reaches carry: it is answered "ok" and ends the loop.
        const std::optional<bool> done = quit ? std::optional<bool>(true) : carry(buffer);
        if (!done) return 1;
        std::printf("%s %ld\n", *done ? "ok" : "error", count);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace pizzadrop::e2e
