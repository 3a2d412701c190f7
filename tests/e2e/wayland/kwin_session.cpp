/*
 * Runs the program under a private KWin on its virtual back-end inside the session's own bus and
 * drives it. The constructor copies kwin_wayland into the runtime directory, starts the copy on
 * the bus with both permission checks off, and then starts the fake-input tool; ready_ is true
 * only if all of that succeeded. screen and area run the screenshot tool and decode the PPM it
 * prints, movePointerTo and typeKey send text lines to the fake-input tool, and runScript writes a
 * script file and loads and starts it through KWin's Scripting object with dbus-send.
 */
#include "kwin_session.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace pizzadrop::e2e {

namespace {
namespace fs = std::filesystem;
// Passed to KWin with --socket and to startOnBus, so both name the same Wayland socket in the
// runtime directory.
constexpr const char* kSocket = "wayland-kwin";

// Linux key codes of the keysyms the tests type.
const std::map<std::string, int> kKeyCodes{{"Escape", 1}, {"Return", 28}, {"Shift_L", 42}, {"Alt_L", 56}};
}  // namespace

// Each step runs only if the one before it succeeded, so ready_ stays false from the first failure
// on.
KWinSession::KWinSession(int width, int height, double scale) : BusSession("kwin") {
    ready_ = !runtimeDir_.empty() && startCompositor(width, height, scale) &&
             startInput("pizzadrop_kwin_fake_input", "the fake input");
}

bool KWinSession::startCompositor(int width, int height, double scale) {
    const fs::path copy = fs::path(runtimeDir_) / "kwin_wayland";
    std::error_code error;
    // A copy has no file capability.
    const char* installed = "/usr/bin/kwin_wayland";
    // With default options copy_file fails if the destination already exists, so this relies on
    // the runtime directory being fresh.
    if (!fs::copy_file(installed, copy, error)) {
        why_ = std::string("cannot copy ") + installed + ": " + error.message();
        return false;
    }
    // Default stream formatting writes 1.5 as "1.5" and 1 as "1".
    std::ostringstream scaleText;
    scaleText << scale;
    // The condition given for KWin being up is that a screenshot comes back nonempty, which needs
    // both the compositor and its screenshot interface on the bus.
    return startOnBus(
        {"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1", "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1"},
        {copy.string(), "--virtual", "--width", std::to_string(width), "--height", std::to_string(height), "--scale",
         scaleText.str(), "--socket", kSocket, "--no-lockscreen", "--no-global-shortcuts"},
        kSocket, [&] { return !screen().empty(); }, "KWin did not come up with its screenshot interface");
}

bool KWinSession::runScript(const std::string& source) {
    if (!ready_) return false;
    // The pre-increment gives each script its own file and plugin name: the first call writes
    // script-1.js and loads it as pizzadrop-1.
    const fs::path file = fs::path(runtimeDir_) / ("script-" + std::to_string(++scripts_) + ".js");
    {
        std::ofstream out(file);
        out << source;
        // The stream is flushed and checked, and closed at the end of this block, before dbus-send
        // asks KWin to read the file.
        if (!out.flush()) return false;
    }
    // loadScript runs before start; the loop returns false at the first tool that cannot be
    // started or exits nonzero.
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

// A rectangle with no positive width or height leaves out the four numbers, so the tool captures
// the whole active screen; any tool failure gives an empty Picture.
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
    // Ten significant digits keep a fractional position such as 100.6666666667 that the default
    // six would round to 100.667.
    line.precision(10);
    line << "move " << x << " " << y;
    return inputCommand(line.str());
}

// Keysyms are mapped to Linux key codes from kKeyCodes and sent with the fake-input "key" verb.
bool KWinSession::typeKey(const std::string& keysym) { return tapKey("key", kKeyCodes, keysym); }

}  // namespace pizzadrop::e2e
