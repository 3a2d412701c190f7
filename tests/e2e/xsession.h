#pragma once

// Drives the real program in a private X server the way a user would: it
// finds the window, looks at what it shows, and types and clicks through the
// server's test extension. Xlib stays inside xsession.cpp, so its macros
// (None, Bool, Status...) never meet the tests.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "pictures.h"
#include "process.h"

struct _XDisplay;

namespace pizzadrop::e2e {

// An X window id; 0 is no window.
using WindowId = unsigned long;

// How far right of and below the corner of the program's frame its client
// area lies. The X program's window has no frame of its own in a session
// without a window manager: (0, 0). PIZZADROP_E2E_FRAME_OFFSET ("x,y") gives
// it for a program whose window system draws a frame around the client
// area, such as a Windows program under Wine: Wine puts the client area
// where Windows would and lets the window manager frame it.
struct Offset {
    int x = 0;
    int y = 0;
};
Offset frameOffset();

// What the launcher itself takes before the program under test runs, for
// the checks of how soon a window appears and the waits for the first one:
// none, unless PIZZADROP_E2E_LAUNCH_ALLOWANCE_MS says how long (Wine starts
// its server and desktop afresh for each test, which on a busy machine took
// more than the usual ten seconds' patience before the window came).
std::chrono::milliseconds launchAllowance();

// Whether the program under test follows a change of the desktop's scale
// (the root window's Xft.dpi) while it runs: yes, unless
// PIZZADROP_E2E_SCALE_AT_START_ONLY is set, as for a Windows program under
// Wine, which reads its DPI once, as the program starts (wine-launch.sh
// writes it into the registry from Xft.dpi).
bool followsScaleChanges();

// Its own Xvfb (display number picked by the server), one client connection
// to it, and at most one program under test. With PIZZADROP_E2E_WINDOW_MANAGER
// (a command, such as openbox) a window manager runs in it too: Wine makes
// a window active only through one. Tear-down kills the program, then the
// window manager, then the server.
class XSession {
public:
    explicit XSession(int screenWidth = 1920, int screenHeight = 1080);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // False when the server did not come up; why() says what went wrong.
    bool ready() const { return display_ != nullptr; }
    const std::string& why() const { return why_; }
    const std::string& displayName() const { return name_; }
    Rect screen() const;

    // Starts the program on this display, in workDir, with no arguments,
    // through the launcher if there is one; as the given account if there is
    // one.
    Process& launch(const std::string& program, const std::string& workDir,
                    const std::optional<Account>& account = std::nullopt);
    Process& program() { return program_; }

    // Every window whose WM_NAME or _NET_WM_NAME is name; only the mapped
    // and viewable ones if asked.
    std::vector<WindowId> windowsNamed(const std::string& name, bool viewableOnly);
    // The first viewable window of that name to appear, or 0 after the timeout.
    WindowId findWindow(const std::string& name, std::chrono::milliseconds timeout = kPatience);
    bool viewable(WindowId window);

    std::string wmName(WindowId window);       // WM_NAME, as Latin-1 text
    std::string netWmName(WindowId window);    // _NET_WM_NAME, UTF-8
    bool hasProtocol(WindowId window, const char* protocolAtom);  // listed in WM_PROTOCOLS
    // The client area in root coordinates; nullopt if the window is gone.
    std::optional<Rect> clientRect(WindowId window);

    // What the screen shows over the rectangle, row by row, as 0xRRGGBB.
    // Empty when the rectangle is not wholly on the screen.
    std::vector<std::uint32_t> readPixels(const Rect& area);
    // What the screen shows over the window's client area, or over the part
    // of it given in client coordinates; empty if the window is gone.
    Picture readWindow(WindowId window, const std::optional<Rect>& part = std::nullopt);

    // A plain window of the harness's own, mapped, for the keyboard focus to
    // go to when the program's window is to lose it; 0 if it did not come up.
    // It lasts as long as the session.
    WindowId createWindow(const Rect& area, const std::string& name);

    // Hands the keyboard focus to the window as a window manager would (or
    // asks the session's window manager to activate it, as a task bar
    // does), and gives the client time to act on it.
    void focus(WindowId window);
    void movePointer(int x, int y);
    void pressButton(int button);
    void releaseButton(int button);
    // Press, hold across a few polls of the program, release.
    void click(int x, int y, int button = 1);
    // Press and release in one flush: the server hands both events to the
    // program together, so it takes them in one presentation pass and none
    // of its polls finds the button down.
    void tapButton(int button = 1);
    // Keys by keysym name ("Escape", "Return", "Alt_L"); false if the
    // server's keymap has no such key.
    bool pressKey(const char* keysym);
    bool releaseKey(const char* keysym);
    // Presses the modifiers in order, taps the key, releases them in reverse.
    bool tapKey(const char* keysym, std::initializer_list<const char*> modifiers = {});

    // For the trail of a failure: what the X display shows, as a PNG in
    // PIZZADROP_TRAIL_DIR (nothing without it), named after the label; the
    // file's path, or empty.
    std::string saveScreenForTrail(const std::string& label);
    // The same for every session open in this process.
    static void saveScreensForTrail(const std::string& label);

    // Whether a window manager (PIZZADROP_E2E_WINDOW_MANAGER) runs in the session.
    bool windowManaged() { return windowManager_.running(); }

    // What a window manager sends when the user clicks the close box.
    void sendCloseRequest(WindowId window);

    // Replaces the root window's RESOURCE_MANAGER property, as xrdb and a
    // desktop's settings daemon do: "Xft.dpi:\t192\n" is a desktop at 200 %.
    // The harness's connection keeps the server from resetting, which would
    // drop the property.
    bool setResources(const std::string& text);

    // The X server dies under the program, as in a crash: killed outright.
    // Nothing else of the session works afterwards.
    void killServer();

private:
    bool startServer(int width, int height);
    bool startWindowManager(const std::string& command);
    bool fakeKey(const char* keysym, bool down);

    Process server_;
    Process windowManager_;
    Process program_;
    _XDisplay* display_ = nullptr;
    std::string name_;
    std::string why_;
};

}  // namespace pizzadrop::e2e
