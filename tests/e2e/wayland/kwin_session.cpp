#include "kwin_session.h"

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
constexpr const char* kSocket = "wayland-kwin";
constexpr std::chrono::milliseconds kGrace{3000};

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Linux key codes of the keysyms the tests type.
const std::map<std::string, int> kKeyCodes{{"Escape", 1}, {"Return", 28}, {"Shift_L", 42}, {"Alt_L", 56}};
}  // namespace

KWinSession::KWinSession(int width, int height, double scale) {
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    std::string pattern = (fs::path(base && *base ? base : fs::temp_directory_path().c_str()) / "kwin-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        why_ = "cannot make a runtime directory";
        return;
    }
    runtimeDir_ = pattern;
    ready_ = startCompositor(width, height, scale) && startInput();
}

KWinSession::~KWinSession() {
    program_.kill();
    others_.clear();
    if (inputFd_ >= 0) close(inputFd_);
    input_.waitExit(std::chrono::milliseconds(500));
    input_.kill();
    // dbus-run-session ends its bus once KWin, its child, has ended.
    if (compositorPid_ > 0 && compositor_.running()) ::kill(static_cast<pid_t>(compositorPid_), SIGTERM);
    compositor_.waitExit(kGrace);
    if (compositorPid_ > 0 && compositor_.running()) ::kill(static_cast<pid_t>(compositorPid_), SIGKILL);
    compositor_.waitExit(kGrace);
    compositor_.kill();
    std::error_code ignored;
    if (!runtimeDir_.empty()) fs::remove_all(runtimeDir_, ignored);
}

std::vector<std::string> KWinSession::environment() const {
    std::vector<std::string> env{"env", "XDG_RUNTIME_DIR=" + runtimeDir_, "HOME=" + runtimeDir_,
                                 "XDG_CONFIG_HOME=" + runtimeDir_ + "/config"};
    if (!socket_.empty()) env.push_back("WAYLAND_DISPLAY=" + socket_);
    if (!bus_.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_);
    return env;
}

bool KWinSession::startCompositor(int width, int height, double scale) {
    const fs::path copy = fs::path(runtimeDir_) / "kwin_wayland";
    std::error_code error;
    // A copy has no file capability.
    const char* installed = "/usr/bin/kwin_wayland";
    if (!fs::copy_file(installed, copy, error)) {
        why_ = std::string("cannot copy ") + installed + ": " + error.message();
        return false;
    }
    std::ostringstream scaleText;
    scaleText << scale;
    const std::string busFile = (fs::path(runtimeDir_) / "bus").string();
    const std::string pidFile = (fs::path(runtimeDir_) / "kwin.pid").string();
    std::vector<std::string> argv = environment();
    argv.insert(argv.end(),
                {"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1", "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1",
                 "dbus-run-session", "--", "sh", "-c",
                 "printf '%s' \"$DBUS_SESSION_BUS_ADDRESS\" > \"$1.new\" && mv \"$1.new\" \"$1\" && echo $$ > \"$2\" && "
                 "shift 2 && exec \"$@\"",
                 "sh", busFile, pidFile, copy.string(), "--virtual", "--width", std::to_string(width), "--height",
                 std::to_string(height), "--scale", scaleText.str(), "--socket", kSocket, "--no-lockscreen",
                 "--no-global-shortcuts"});
    if (!compositor_.start(argv, runtimeDir_, std::nullopt)) {
        why_ = "cannot start dbus-run-session";
        return false;
    }
    const bool up = waitUntil([&] {
        if (!compositor_.running()) return false;
        if (bus_.empty() && fs::exists(busFile)) bus_ = readFile(busFile);
        if (!compositorPid_ && fs::exists(pidFile)) compositorPid_ = std::atol(readFile(pidFile).c_str());
        return !bus_.empty() && fs::exists(fs::path(runtimeDir_) / kSocket) && !screen().empty();
    });
    if (!up) {
        compositor_.waitExit(std::chrono::milliseconds(100));
        why_ = "KWin did not come up with its screenshot interface; it " + compositor_.state() + ": " +
               compositor_.standardError();
        return false;
    }
    socket_ = kSocket;
    return true;
}

bool KWinSession::startInput() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        why_ = "no pipe for the fake input's commands";
        return false;
    }
    std::vector<std::string> argv = environment();
    argv.insert(argv.end(), {toolPath("pizzadrop_kwin_fake_input"), "--fd", std::to_string(ends[0])});
    const bool started = input_.start(argv, runtimeDir_, std::nullopt, ends[0]);
    close(ends[0]);
    inputFd_ = ends[1];
    if (!started || !waitUntil([&] { return !input_.running() || input_.standardOutput() == "ready\n"; }) ||
        !input_.running()) {
        input_.waitExit(std::chrono::milliseconds(100));
        why_ = "the fake input did not come up; it " + input_.state() + ": " + input_.standardError();
        return false;
    }
    return true;
}

bool KWinSession::inputCommand(const std::string& line) {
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

Process& KWinSession::launch(const std::string& program, const std::string& workDir,
                             const std::vector<std::string>& settings) {
    if (!ready_) return program_;
    std::vector<std::string> argv = environment();
    argv.insert(argv.end(), settings.begin(), settings.end());
    for (const std::string& word : programCommand(program)) argv.push_back(word);
    program_.start(argv, workDir, std::nullopt);
    return program_;
}

Process& KWinSession::launchAnother(const std::vector<std::string>& command) {
    others_.push_back(std::make_unique<Process>());
    std::vector<std::string> argv = environment();
    argv.insert(argv.end(), command.begin(), command.end());
    if (ready_) others_.back()->start(argv, runtimeDir_, std::nullopt);
    return *others_.back();
}

bool KWinSession::runScript(const std::string& source) {
    if (!ready_) return false;
    const fs::path file = fs::path(runtimeDir_) / ("script-" + std::to_string(++scripts_) + ".js");
    {
        std::ofstream out(file);
        out << source;
        if (!out.flush()) return false;
    }
    for (const std::vector<std::string>& call :
         {std::vector<std::string>{"dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
                                   "org.kde.kwin.Scripting.loadScript", "string:" + file.string(),
                                   "string:pizzadrop-" + std::to_string(scripts_)},
          std::vector<std::string>{"dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
                                   "org.kde.kwin.Scripting.start"}}) {
        std::vector<std::string> argv = environment();
        argv.insert(argv.end(), call.begin(), call.end());
        Process tool;
        if (!tool.start(argv, runtimeDir_, std::nullopt) || tool.waitExit() != 0) return false;
    }
    return true;
}

Picture KWinSession::screen() { return area({}); }

Picture KWinSession::area(const Rect& logical) {
    if (bus_.empty()) return {};
    std::vector<std::string> argv = environment();
    argv.push_back(toolPath("pizzadrop_kwin_screenshot"));
    if (logical.width > 0 && logical.height > 0) {
        for (int value : {logical.x, logical.y, logical.width, logical.height}) argv.push_back(std::to_string(value));
    }
    Process tool;
    if (!tool.start(argv, runtimeDir_, std::nullopt) || tool.waitExit() != 0) return {};
    return decodePpm(tool.standardOutput());
}

bool KWinSession::movePointer(int x, int y) { return movePointerTo(x, y); }

bool KWinSession::movePointerTo(double x, double y) {
    std::ostringstream line;
    line.precision(10);
    line << "move " << x << " " << y;
    return inputCommand(line.str());
}

bool KWinSession::pressButton(int button) { return inputCommand("press " + std::to_string(linuxButton(button))); }

bool KWinSession::releaseButton(int button) {
    return inputCommand("release " + std::to_string(linuxButton(button)));
}

bool KWinSession::typeKey(const std::string& keysym) {
    const auto code = kKeyCodes.find(keysym);
    if (code == kKeyCodes.end()) return false;
    return inputCommand("key " + std::to_string(code->second) + " 1") &&
           inputCommand("key " + std::to_string(code->second) + " 0");
}

}  // namespace pizzadrop::e2e
