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

#include "wayland/bus_session.h"

namespace pizzadrop::e2e {

class KWinSession : public BusSession {
public:
    // One virtual output of width x height logical pixels at the scale given
    // (1.5: device pixels 1.5 times as many on each axis).
    KWinSession(int width, int height, double scale);

    std::string name() const override { return "KWin"; }
    Picture screen() override;
    // The area of the layout, in logical pixels, read in device pixels:
    // much quicker than the whole screen.
    Picture area(const Rect& logical);
    bool movePointer(int x, int y) override;
    // To a point between logical pixels: at 150 % a device pixel is 2/3 of one.
    bool movePointerTo(double x, double y);
    bool typeKey(const std::string& keysym) override;

    // Runs a KWin script (JavaScript, KWin's scripting API) through its
    // Scripting interface on the session bus, with dbus-send; true once
    // KWin has taken it.
    bool runScript(const std::string& source);

private:
    bool startCompositor(int width, int height, double scale);

    long scripts_ = 0;
};

}  // namespace pizzadrop::e2e
