#include "mutter_session.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace pizzadrop::e2e {

namespace {
namespace fs = std::filesystem;
constexpr const char* kSocket = "wayland-mutter";
constexpr std::chrono::milliseconds kGrace{3000};

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The keysyms the tests type, by X's numbers.
const std::map<std::string, int> kKeysyms{{"Escape", 0xff1b}, {"Return", 0xff0d}, {"Shift_L", 0xffe1}, {"Alt_L", 0xffe9}};
}  // namespace

MutterSession::MutterSession(int width, int height) {
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    std::string pattern = (fs::path(base && *base ? base : fs::temp_directory_path().c_str()) / "mutter-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        why_ = "cannot make a runtime directory";
        return;
    }
    runtimeDir_ = pattern;
    ready_ = startCompositor(width, height) && startInput();
}

MutterSession::~MutterSession() {
    program_.kill();
    screenSaver_.kill();
    if (inputFd_ >= 0) close(inputFd_);
    input_.waitExit(std::chrono::milliseconds(500));
    input_.kill();
    // dbus-run-session ends its bus once mutter, its child, has ended.
    if (compositorPid_ > 0 && compositor_.running()) ::kill(static_cast<pid_t>(compositorPid_), SIGTERM);
    compositor_.waitExit(kGrace);
    if (compositorPid_ > 0 && compositor_.running()) ::kill(static_cast<pid_t>(compositorPid_), SIGKILL);
    compositor_.waitExit(kGrace);
    compositor_.kill();
    std::error_code ignored;
    if (!runtimeDir_.empty()) fs::remove_all(runtimeDir_, ignored);
}

std::vector<std::string> MutterSession::environment() const {
    std::vector<std::string> env{"env", "XDG_RUNTIME_DIR=" + runtimeDir_, "HOME=" + runtimeDir_,
                                 "XDG_CONFIG_HOME=" + runtimeDir_ + "/config", "GSETTINGS_BACKEND=memory"};
    if (!socket_.empty()) env.push_back("WAYLAND_DISPLAY=" + socket_);
    if (!bus_.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_);
    return env;
}

bool MutterSession::startCompositor(int width, int height) {
    const std::string busFile = (fs::path(runtimeDir_) / "bus").string();
    const std::string pidFile = (fs::path(runtimeDir_) / "mutter.pid").string();
    std::vector<std::string> argv = environment();
    argv.insert(argv.end(),
                {"dbus-run-session", "--", "sh", "-c",
                 "printf '%s' \"$DBUS_SESSION_BUS_ADDRESS\" > \"$1.new\" && mv \"$1.new\" \"$1\" && echo $$ > \"$2\" && "
                 "shift 2 && exec \"$@\"",
                 "sh", busFile, pidFile, "mutter", "--headless", "--virtual-monitor",
                 std::to_string(width) + "x" + std::to_string(height), "--wayland", "--no-x11",
                 std::string("--wayland-display=") + kSocket});
    if (!compositor_.start(argv, runtimeDir_, std::nullopt)) {
        why_ = "cannot start dbus-run-session";
        return false;
    }
    const bool up = waitUntil([&] {
        if (!compositor_.running()) return false;
        if (bus_.empty() && fs::exists(busFile)) bus_ = readFile(busFile);
        if (!compositorPid_ && fs::exists(pidFile)) compositorPid_ = std::atol(readFile(pidFile).c_str());
        return !bus_.empty() && fs::exists(fs::path(runtimeDir_) / kSocket);
    });
    if (!up) {
        compositor_.waitExit(std::chrono::milliseconds(100));
        why_ = "mutter did not come up; it " + compositor_.state() + ": " + compositor_.standardError();
        return false;
    }
    socket_ = kSocket;
    return true;
}

bool MutterSession::startInput() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        why_ = "no pipe for the remote desktop session's commands";
        return false;
    }
    std::vector<std::string> argv = environment();
    argv.insert(argv.end(), {toolPath("pizzadrop_mutter_remote"), "--fd", std::to_string(ends[0])});
    const bool started = input_.start(argv, runtimeDir_, std::nullopt, ends[0]);
    close(ends[0]);
    inputFd_ = ends[1];
    if (!started || !waitUntil([&] { return !input_.running() || input_.standardOutput() == "ready\n"; }) ||
        !input_.running()) {
        input_.waitExit(std::chrono::milliseconds(100));
        why_ = "the remote desktop session did not come up; it " + input_.state() + ": " + input_.standardError();
        return false;
    }
    return true;
}

bool MutterSession::inputCommand(const std::string& line) {
    if (!ready_) return false;
    const std::string sent = line + "\n";
    if (write(inputFd_, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) return false;
    const std::string number = std::to_string(++inputCommands_);
    bool taken = false;
    waitUntil([&] {
        const std::string out = input_.standardOutput();
        taken = out.find("\nok " + number + "\n") != std::string::npos;
        return taken || out.find("\nerror " + number + "\n") != std::string::npos || !input_.running();
    });
    return taken;
}

Process& MutterSession::launch(const std::string& program, const std::string& workDir,
                             const std::vector<std::string>& settings) {
    if (!ready_) return program_;
    std::vector<std::string> argv = environment();
    argv.insert(argv.end(), settings.begin(), settings.end());
    for (const std::string& word : programCommand(program)) argv.push_back(word);
    program_.start(argv, workDir, std::nullopt);
    return program_;
}

bool MutterSession::startScreenSaver() {
    std::vector<std::string> argv = environment();
    argv.push_back(toolPath("pizzadrop_fake_screensaver"));
    return ready_ && screenSaver_.start(argv, runtimeDir_, std::nullopt) &&
           waitUntil([&] { return !screenSaver_.running() || screenSaver_.standardOutput() == "ready\n"; }) &&
           screenSaver_.running();
}

bool MutterSession::movePointerBy(int dx, int dy) {
    return inputCommand("by " + std::to_string(dx) + " " + std::to_string(dy));
}

bool MutterSession::pressButton(int button) { return inputCommand("press " + std::to_string(linuxButton(button))); }

bool MutterSession::releaseButton(int button) {
    return inputCommand("release " + std::to_string(linuxButton(button)));
}

bool MutterSession::typeKey(const std::string& keysym) {
    const auto code = kKeysyms.find(keysym);
    if (code == kKeysyms.end()) return false;
    return inputCommand("keysym " + std::to_string(code->second) + " 1") &&
           inputCommand("keysym " + std::to_string(code->second) + " 0");
}

}  // namespace pizzadrop::e2e
