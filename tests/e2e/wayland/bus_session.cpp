/*
 * Runs a compositor inside its own dbus-run-session, in a runtime directory of its own, and starts
 * the input tool, the program and any other clients with the same environment. startOnBus learns
 * the bus address and the compositor's pid from files that a shell inside the bus writes.
 * environment() adds WAYLAND_DISPLAY and DBUS_SESSION_BUS_ADDRESS only once they are known, so
 * clients started later reach that bus and socket. launch, launchAnother and inputCommand do
 * nothing unless ready_ is true. The destructor stops the clients, the input tool and the
 * compositor in that order, and removes the runtime directory last.
 */
#include "bus_session.h"

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pizzadrop::e2e {

namespace {
namespace fs = std::filesystem;
// How long the tear-down waits for the compositor after SIGTERM, and again after SIGKILL.
constexpr std::chrono::milliseconds kGrace{3000};

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

BusSession::BusSession(const std::string& name, std::vector<std::string> settings)
    : settings_(std::move(settings)) {
    runtimeDir_ = makeRuntimeDir(name, why_);
}

BusSession::~BusSession() {
    program_.kill();
    others_.clear();
    input_.stop();
    // dbus-run-session ends its bus once the compositor, its child, has
    // ended.
    if (compositorPid_ > 0 && compositor_.running()) ::kill(static_cast<pid_t>(compositorPid_), SIGTERM);
    compositor_.waitExit(kGrace);
    // compositorPid_ > 0 keeps ::kill away from pid 0, which would signal the whole process group;
    // it stays 0 if the pid file was never read.
    if (compositorPid_ > 0 && compositor_.running()) ::kill(static_cast<pid_t>(compositorPid_), SIGKILL);
    compositor_.waitExit(kGrace);
    // Anything left of dbus-run-session itself is killed outright.
    compositor_.kill();
    removeRuntimeDir(runtimeDir_);
}

// The argv prefix for env, whose later assignments override earlier ones, so settings_ can
// override HOME and the rest; with runtimeDir_ "/tmp/s" it begins "env XDG_RUNTIME_DIR=/tmp/s
// HOME=/tmp/s XDG_CONFIG_HOME=/tmp/s/config".
std::vector<std::string> BusSession::environment() const {
    std::vector<std::string> env{"env", "XDG_RUNTIME_DIR=" + runtimeDir_, "HOME=" + runtimeDir_,
                                 "XDG_CONFIG_HOME=" + runtimeDir_ + "/config"};
    env.insert(env.end(), settings_.begin(), settings_.end());
    if (!socket_.empty()) env.push_back("WAYLAND_DISPLAY=" + socket_);
    if (!bus_.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_);
    return env;
}

bool BusSession::startOnBus(const std::vector<std::string>& settings, const std::vector<std::string>& command,
                            const std::string& socket, const std::function<bool()>& up, const std::string& failure) {
    // The shell inside the bus writes down the bus's address for the tools
    // and the compositor's pid for the tear-down, then becomes the
    // compositor.
    const std::string busFile = (fs::path(runtimeDir_) / "bus").string();
    const std::string pidFile = (fs::path(runtimeDir_) / "compositor.pid").string();
    std::vector<std::string> argv = environment();
    argv.insert(argv.end(), settings.begin(), settings.end());
    // In the shell, $1 is busFile and $2 is pidFile; writing to "$1.new" and then mv keeps a
    // half-written address from being read, $$ survives the exec as the compositor's pid, and
    // shift 2 leaves only the command in "$@".
    argv.insert(argv.end(),
                {"dbus-run-session", "--", "sh", "-c",
                 "printf '%s' \"$DBUS_SESSION_BUS_ADDRESS\" > \"$1.new\" && mv \"$1.new\" \"$1\" && echo $$ > \"$2\" && "
                 "shift 2 && exec \"$@\"",
                 "sh", busFile, pidFile});
    argv.insert(argv.end(), command.begin(), command.end());
    if (!compositor_.start(argv, runtimeDir_, std::nullopt)) {
        why_ = "cannot start dbus-run-session";
        return false;
    }
    // Each file is read only while its value is still unset; a pid file that atol reads as 0 is
    // read again on the next pass.
    const bool started = waitUntil([&] {
        if (!compositor_.running()) return false;
        if (bus_.empty() && fs::exists(busFile)) bus_ = readFile(busFile);
        if (!compositorPid_ && fs::exists(pidFile)) compositorPid_ = std::atol(readFile(pidFile).c_str());
        return !bus_.empty() && fs::exists(fs::path(runtimeDir_) / socket) && up();
    });
    if (!started) {
        // The short wait lets the state and standard error include an exit that is still under
        // way.
        compositor_.waitExit(std::chrono::milliseconds(100));
        why_ = failure + "; it " + compositor_.state() + ": " + compositor_.standardError();
        return false;
    }
    // socket_ is set only on success, so environment() adds WAYLAND_DISPLAY only once the socket
    // exists.
    socket_ = socket;
    return true;
}

bool BusSession::startInput(const std::string& tool, const std::string& what) {
    std::vector<std::string> argv = environment();
    argv.push_back(toolPath(tool));
    return input_.start(argv, runtimeDir_, what, why_);
}

bool BusSession::inputCommand(const std::string& line) { return ready_ && input_.command(line); }

bool BusSession::pressButton(int button) { return inputCommand("press " + std::to_string(linuxButton(button))); }

bool BusSession::releaseButton(int button) { return inputCommand("release " + std::to_string(linuxButton(button))); }

bool BusSession::tapKey(const std::string& verb, const std::map<std::string, int>& codes, const std::string& keysym) {
    const auto code = codes.find(keysym);
    // An unknown keysym sends nothing, and because of && the release goes out only if the press
    // was answered "ok".
    if (code == codes.end()) return false;
    return inputCommand(verb + " " + std::to_string(code->second) + " 1") &&
           inputCommand(verb + " " + std::to_string(code->second) + " 0");
}

Process& BusSession::launch(const std::string& program, const std::string& workDir,
                            const std::vector<std::string>& settings) {
    if (ready_) program_.start(programArgv(environment(), program, settings), workDir, std::nullopt);
    return program_;
}

Process& BusSession::launchAnother(const std::vector<std::string>& command) {
    // The Process is added even when the session is not ready, so the returned reference is always
    // valid; unique_ptr keeps it valid as others_ grows.
    others_.push_back(std::make_unique<Process>());
    std::vector<std::string> argv = environment();
    argv.insert(argv.end(), command.begin(), command.end());
    if (ready_) others_.back()->start(argv, runtimeDir_, std::nullopt);
    return *others_.back();
}

}  // namespace pizzadrop::e2e
