#pragma once

// The program under test as a child process, and the waits of the tests
// that drive it. No window system: the X harness and the headless tests
// share them.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pizzadrop::e2e {

// Long enough for a loaded machine under sanitizers; waits end as soon as
// what they wait for holds, so a fast machine never pays for it.
constexpr std::chrono::milliseconds kPatience{10000};

// The program under test: the one this build made, or the one that
// PIZZADROP_E2E_PROGRAM names (a build for another architecture, say).
const std::string& programUnderTest();

// The command that starts a program: the words of PIZZADROP_E2E_LAUNCHER (an
// emulator such as qemu-aarch64, split at spaces), then the program.
std::vector<std::string> programCommand(const std::string& program);

// Polls every 20 ms until the condition holds (true) or the time is up (false).
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kPatience);

// True when the condition held at every poll for the whole duration: the
// way to check that something does not happen.
bool holdsFor(const std::function<bool()>& condition, std::chrono::milliseconds duration);

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// An account other than the test's own for a child to run as.
struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
};

// A child process whose standard output and error are kept in memory files.
// It is killed at the end if it still runs.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts argv[0] (a path) in workDir. The child sees DISPLAY = display,
    // or no DISPLAY at all when display is nullopt, and never a setting that
    // would steer it off X (SDL_VIDEODRIVER, WAYLAND_DISPLAY); a sanitized
    // build's leak check leaves out the system libraries' own leaks. keepFd,
    // if not -1, stays open in the child under the same number. With an
    // account the child gives up every privilege and runs as that account.
    bool start(const std::vector<std::string>& argv, const std::string& workDir,
               const std::optional<std::string>& display, int keepFd = -1,
               const std::optional<Account>& account = std::nullopt);

    bool running();
    // "running", or how it ended, for failure messages.
    std::string state();
    // The exit code once the process has ended (128 + signal when a signal
    // ended it), or nullopt if it still runs after the timeout.
    std::optional<int> waitExit(std::chrono::milliseconds timeout = kPatience);
    void kill();

    std::string standardOutput() const;
    std::string standardError() const;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
    int out_ = -1;
    int err_ = -1;
};

}  // namespace pizzadrop::e2e
