#include "weston_session.h"

#include <filesystem>

namespace pizzadrop::e2e {

namespace {
namespace fs = std::filesystem;
constexpr const char* kSocket = "wayland-weston";
}  // namespace

WestonSession::WestonSession(int width, int height, int scale) {
    runtimeDir_ = makeRuntimeDir("weston", why_);
    if (runtimeDir_.empty()) return;
    socket_ = kSocket;
    std::vector<std::string> argv = environment();
    // No weston.ini of the user's: the desktop shell as weston ships it. No
    // idle time-out, so the output never blanks.
    argv.insert(argv.end(), {"weston", "--no-config", "--backend=headless-backend.so", "--use-pixman",
                             "--width=" + std::to_string(width * scale), "--height=" + std::to_string(height * scale),
                             "--scale=" + std::to_string(scale), "--socket=" + socket_, "--idle-time=0", "--debug"});
    if (!compositor_.start(argv, runtimeDir_, std::nullopt)) {
        why_ = "cannot start weston";
        return;
    }
    // Ready once the socket is there and the screenshooter answers (its
    // shell is up by then). On a loaded machine, with KWin starting beside
    // it, that has taken weston more than 10 s.
    ready_ = waitUntil([&] {
        return !compositor_.running() || (fs::exists(fs::path(runtimeDir_) / socket_) && !screen().empty());
    }, 3 * kPatience) && compositor_.running();
    if (!ready_) {
        compositor_.waitExit(std::chrono::milliseconds(100));
        why_ = "weston (from PATH) did not come up with a screenshooter; it " + compositor_.state() + ": " +
               compositor_.standardError();
    }
}

WestonSession::~WestonSession() {
    program_.kill();
    endCompositor(compositor_);
    removeRuntimeDir(runtimeDir_);
}

std::vector<std::string> WestonSession::environment() const {
    return {"env", "XDG_RUNTIME_DIR=" + runtimeDir_, "WAYLAND_DISPLAY=" + socket_};
}

Process& WestonSession::launch(const std::string& program, const std::string& workDir,
                               const std::vector<std::string>& settings) {
    if (ready_) program_.start(programArgv(environment(), program, settings), workDir, std::nullopt);
    return program_;
}

Picture WestonSession::screen() {
    // weston-screenshooter writes wayland-screenshot-<time>.png into its
    // working directory: one directory a shot, so the file is the only one.
    const fs::path dir = fs::path(runtimeDir_) / ("shot-" + std::to_string(++shots_));
    std::error_code error;
    fs::create_directory(dir, error);
    if (error) return {};
    std::vector<std::string> argv = environment();
    argv.push_back("weston-screenshooter");
    Process tool;
    Picture picture;
    if (tool.start(argv, dir.string(), std::nullopt) && tool.waitExit() == 0) {
        for (const auto& entry : fs::directory_iterator(dir, error)) {
            if (entry.path().extension() == ".png") picture = decodePicture(entry.path().string());
        }
    }
    fs::remove_all(dir, error);
    return picture;
}

}  // namespace pizzadrop::e2e
