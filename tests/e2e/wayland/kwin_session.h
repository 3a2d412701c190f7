#pragma once

// The program under a private KWin on its virtual back-end, as an ordinary
// user, inside a session bus of its own (dbus-run-session). Pixels come from
// KWin's screenshot interface on that bus (kwin_screenshot.cpp), the pointer
// and keys from its fake-input protocol (kwin_fake_input.cpp). Both are open
// to any client only with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS and
// KWIN_WAYLAND_NO_PERMISSION_CHECKS, which this sets for KWin.
//
// Debian's kwin_wayland carries a file capability (CAP_SYS_NICE) that a
// machine may refuse to execute; the session runs a copy of it, which has
// none.

#include <memory>

#include "wayland/desktop.h"

namespace pizzadrop::e2e {

class KWinSession : public Desktop {
public:
    // One virtual output of width x height logical pixels at the scale given
    // (1.5: device pixels 1.5 times as many on each axis).
    KWinSession(int width, int height, double scale);
    ~KWinSession() override;
    KWinSession(const KWinSession&) = delete;
    KWinSession& operator=(const KWinSession&) = delete;

    bool ready() const override { return ready_; }
    const std::string& why() const override { return why_; }
    std::string name() const override { return "KWin"; }
    Process& launch(const std::string& program, const std::string& workDir,
                    const std::vector<std::string>& settings = {}) override;
    Process& program() override { return program_; }
    Picture screen() override;
    // The area of the layout, in logical pixels, read in device pixels:
    // much quicker than the whole screen.
    Picture area(const Rect& logical);
    bool movePointer(int x, int y) override;
    // To a point between logical pixels: at 150 % a device pixel is 2/3 of one.
    bool movePointerTo(double x, double y);
    bool pressButton(int button) override;
    bool releaseButton(int button) override;
    bool typeKey(const std::string& keysym) override;

    // Runs a KWin script (JavaScript, KWin's scripting API) through its
    // Scripting interface on the session bus, with dbus-send; true once
    // KWin has taken it.
    bool runScript(const std::string& source);

    // Another client in the session (a test's own pattern), as long as the
    // session lasts.
    Process& launchAnother(const std::vector<std::string>& argv);
    std::string log() { return compositor_.standardError(); }

private:
    bool startCompositor(int width, int height, double scale);
    bool startInput();
    bool inputCommand(const std::string& line);
    std::vector<std::string> environment() const;

    std::string runtimeDir_;
    std::string socket_;
    std::string bus_;  // DBUS_SESSION_BUS_ADDRESS
    long compositorPid_ = 0;
    Process compositor_;  // dbus-run-session, KWin its child
    Process input_;
    int inputFd_ = -1;
    long inputCommands_ = 0;
    long scripts_ = 0;
    Process program_;
    std::vector<std::unique_ptr<Process>> others_;
    bool ready_ = false;
    std::string why_;
};

}  // namespace pizzadrop::e2e
