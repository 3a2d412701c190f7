#include "process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace pizzadrop::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kPollStep{20};

// Settings the child takes from the harness, or must not have: the display is
// the test's choice, and no hint may steer SDL away from X.
bool replacedSetting(const char* entry) {
    for (const char* name : {"DISPLAY=", "SDL_VIDEODRIVER=", "WAYLAND_DISPLAY=", "LSAN_OPTIONS="}) {
        if (std::strncmp(entry, name, std::strlen(name)) == 0) return true;
    }
    return false;
}

// A sanitized build of the program checks for leaks at exit; leaks of the
// system libraries under SDL are not its own, and neither is the list of
// suppressions the checker would print, so both stay off its standard error.
std::string leakCheckSetting() {
    const char* given = std::getenv("LSAN_OPTIONS");
    return std::string("LSAN_OPTIONS=") + (given && *given ? std::string(given) + ":" : "") +
           "suppressions=" PIZZADROP_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t got = pread(fd, buffer, sizeof buffer, at);
        if (got <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
}

}  // namespace

const std::string& programUnderTest() {
    static const std::string program = [] {
        const char* chosen = std::getenv("PIZZADROP_E2E_PROGRAM");
        return std::string(chosen && *chosen ? chosen : PIZZADROP_PROGRAM);
    }();
    return program;
}

std::vector<std::string> programCommand(const std::string& program) {
    std::vector<std::string> command;
    std::istringstream launcher(std::getenv("PIZZADROP_E2E_LAUNCHER") ? std::getenv("PIZZADROP_E2E_LAUNCHER") : "");
    for (std::string word; launcher >> word;) command.push_back(word);
    command.push_back(program);
    return command;
}

bool waitUntil(const std::function<bool()>& condition, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollStep);
    }
}

bool holdsFor(const std::function<bool()>& condition, milliseconds duration) {
    const auto end = Clock::now() + duration;
    do {
        if (!condition()) return false;
        std::this_thread::sleep_for(kPollStep);
    } while (Clock::now() < end);
    return condition();
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pizzadrop-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

Process::~Process() {
    kill();
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
}

bool Process::start(const std::vector<std::string>& argv, const std::string& workDir,
                    const std::optional<std::string>& display, int keepFd, const std::optional<Account>& account) {
    if (argv.empty()) return false;
    kill();
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
    pid_ = -1;
    exitCode_.reset();
    out_ = memfd_create("stdout", MFD_CLOEXEC);
    err_ = memfd_create("stderr", MFD_CLOEXEC);
    if (out_ < 0 || err_ < 0) return false;

    // Everything the child needs is built before fork: after it, only calls
    // that are safe in a copy of a threaded process.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const std::string displaySetting = "DISPLAY=" + display.value_or("");
    std::vector<char*> env;
    for (char** entry = environ; *entry; ++entry) {
        if (!replacedSetting(*entry)) env.push_back(*entry);
    }
    if (display) env.push_back(const_cast<char*>(displaySetting.c_str()));
    const std::string leakSetting = leakCheckSetting();
    env.push_back(const_cast<char*>(leakSetting.c_str()));
    env.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing < 0 || dup2(nothing, 0) < 0 || dup2(out_, 1) < 0 || dup2(err_, 2) < 0) _exit(127);
        if (keepFd >= 0 && fcntl(keepFd, F_SETFD, 0) < 0) _exit(127);
        // Groups first: once the user id is given up, they can no longer be.
        if (account && (setgroups(0, nullptr) != 0 || setgid(account->gid) != 0 || setuid(account->uid) != 0)) {
            _exit(127);
        }
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
        execvpe(args[0], args.data(), env.data());
        _exit(127);
    }
    return true;
}

bool Process::running() {
    if (pid_ < 0 || exitCode_) return false;
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == 0) return true;
    // -1: the child is not ours to wait for any more, so its code is lost.
    exitCode_ = ended != pid_ ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

std::string Process::state() {
    if (running()) return "running";
    return exitCode_ ? "ended with code " + std::to_string(*exitCode_) : "never started";
}

std::optional<int> Process::waitExit(milliseconds timeout) {
    waitUntil([this] { return !running(); }, timeout);
    return exitCode_;
}

void Process::kill() {
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    exitCode_ = 128 + SIGKILL;
}

std::string Process::standardOutput() const { return out_ < 0 ? std::string() : readAll(out_); }

std::string Process::standardError() const { return err_ < 0 ? std::string() : readAll(err_); }

}  // namespace pizzadrop::e2e
