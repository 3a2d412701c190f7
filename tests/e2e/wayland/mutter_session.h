#pragma once

// The program under a private headless mutter (one virtual monitor, no X),
// as an ordinary user, inside a session bus of its own (dbus-run-session).
// The pointer and keys come from mutter's remote desktop interface on that
// bus (mutter_remote.cpp). mutter's pixels go out only through PipeWire, which
// the harness does not bring: screen() is empty. A stand-in screen saver
// (fake_screensaver.cpp) may own org.freedesktop.ScreenSaver on the bus.

#include "wayland/desktop.h"

namespace pizzadrop::e2e {

class MutterSession : public Desktop {
public:
    // One virtual monitor of width x height pixels, scale 1.
    MutterSession(int width, int height);
    ~MutterSession() override;
    MutterSession(const MutterSession&) = delete;
    MutterSession& operator=(const MutterSession&) = delete;

    bool ready() const override { return ready_; }
    const std::string& why() const override { return why_; }
    std::string name() const override { return "mutter"; }
    Process& launch(const std::string& program, const std::string& workDir,
                    const std::vector<std::string>& settings = {}) override;
    Process& program() override { return program_; }
    Picture screen() override { return {}; }
    // No absolute motion here (see mutter_remote.cpp): false.
    bool movePointer(int, int) override { return false; }
    // By (dx, dy) logical pixels; a step that would leave the monitor is
    // dropped.
    bool movePointerBy(int dx, int dy);
    bool pressButton(int button) override;
    bool releaseButton(int button) override;
    bool typeKey(const std::string& keysym) override;

    // Starts the stand-in screen saver; true once it owns the name.
    bool startScreenSaver();
    // What it has printed: its calls, one a line.
    std::string screenSaverCalls() { return screenSaver_.standardOutput(); }
    std::string log() { return compositor_.standardError(); }

private:
    bool startCompositor(int width, int height);
    bool startInput();
    bool inputCommand(const std::string& line);
    std::vector<std::string> environment() const;

    std::string runtimeDir_;
    std::string socket_;
    std::string bus_;
    long compositorPid_ = 0;
    Process compositor_;  // dbus-run-session, mutter its child
    Process input_;
    Process screenSaver_;
    int inputFd_ = -1;
    long inputCommands_ = 0;
    Process program_;
    bool ready_ = false;
    std::string why_;
};

}  // namespace pizzadrop::e2e
