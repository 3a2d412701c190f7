#pragma once

// The program under a private headless mutter (one virtual monitor, no X),
// as an ordinary user, inside a session bus of its own (dbus-run-session).
// The pointer and keys come from mutter's remote desktop interface on that
// bus (mutter_remote.cpp). mutter's pixels go out only through PipeWire, which
// the harness does not bring: screen() is empty. A stand-in screen saver
// (fake_screensaver.cpp) may own org.freedesktop.ScreenSaver on the bus.

#include "wayland/bus_session.h"

namespace pizzadrop::e2e {

class MutterSession : public BusSession {
public:
    // One virtual monitor of width x height pixels, scale 1.
    MutterSession(int width, int height);
    ~MutterSession() override;

    std::string name() const override { return "mutter"; }
    Picture screen() override { return {}; }
    // No absolute motion here (see mutter_remote.cpp): false.
    bool movePointer(int, int) override { return false; }
    // By (dx, dy) logical pixels; a step that would leave the monitor is
    // dropped.
    bool movePointerBy(int dx, int dy);
    bool typeKey(const std::string& keysym) override;

    // Starts the stand-in screen saver; true once it owns the name.
    bool startScreenSaver();
    // What it has printed: its calls, one a line.
    std::string screenSaverCalls() { return screenSaver_.standardOutput(); }

private:
    Process screenSaver_;
};

}  // namespace pizzadrop::e2e
