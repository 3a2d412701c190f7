#pragma once

// Holding off the screen saver over the session bus, for a compositor
// without an idle inhibitor of its own (GNOME's): the desktop's
// org.freedesktop.ScreenSaver where that name has an owner, else the desktop
// portal's Inhibit. No bus, no owner: nothing, and nothing said.

#include <string>

namespace pizzadrop::display::wayland {

class SessionInhibit {
public:
    SessionInhibit() = default;
    SessionInhibit(const SessionInhibit&) = delete;
    SessionInhibit& operator=(const SessionInhibit&) = delete;
    ~SessionInhibit() { release(); }

    // Asks for the inhibit, for the application named, for the reason given;
    // true when the bus granted it. Does nothing while one is held.
    bool hold(const std::string& application, const std::string& reason);
    // Gives it back, and the bus connection with it.
    void release();
    bool held() const { return connection_ != nullptr; }

private:
    void* connection_ = nullptr;  // DBusConnection, private to this inhibit
    unsigned cookie_ = 0;         // org.freedesktop.ScreenSaver's
    std::string request_;         // the portal's request object, where it was the portal
};

}  // namespace pizzadrop::display::wayland
