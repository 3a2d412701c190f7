#include "mutter_session.h"

#include <map>

namespace pizzadrop::e2e {

namespace {
constexpr const char* kSocket = "wayland-mutter";

// The keysyms the tests type, by X's numbers.
const std::map<std::string, int> kKeysyms{{"Escape", 0xff1b}, {"Return", 0xff0d}, {"Shift_L", 0xffe1}, {"Alt_L", 0xffe9}};
}  // namespace

// mutter offers no screenshot to probe, so the readiness condition given to startOnBus is always
// true.
MutterSession::MutterSession(int width, int height) : BusSession("mutter", {"GSETTINGS_BACKEND=memory"}) {
    ready_ = !runtimeDir_.empty() &&
             startOnBus({},
                        {"mutter", "--headless", "--virtual-monitor",
                         std::to_string(width) + "x" + std::to_string(height), "--wayland", "--no-x11",
                         std::string("--wayland-display=") + kSocket},
                        kSocket, [] { return true; }, "mutter did not come up") &&
             startInput("pizzadrop_mutter_remote", "the remote desktop session");
}

MutterSession::~MutterSession() { screenSaver_.kill(); }

bool MutterSession::startScreenSaver() {
    std::vector<std::string> argv = environment();
    argv.push_back(toolPath("pizzadrop_fake_screensaver"));
    // Waits until the screen saver either exits or has printed exactly "ready\n"; the final
    // running() turns an early exit into false.
    return ready_ && screenSaver_.start(argv, runtimeDir_, std::nullopt) &&
           waitUntil([&] { return !screenSaver_.running() || screenSaver_.standardOutput() == "ready\n"; }) &&
           screenSaver_.running();
}

bool MutterSession::movePointerBy(int dx, int dy) {
    return inputCommand("by " + std::to_string(dx) + " " + std::to_string(dy));
}

// Keysyms are mapped to X keysym numbers from kKeysyms and sent with the remote tool's "keysym"
// verb.
bool MutterSession::typeKey(const std::string& keysym) { return tapKey("keysym", kKeysyms, keysym); }

}  // namespace pizzadrop::e2e
