#pragma once

// Drives the real program in a private X server the way a user would: it
// finds the window, looks at what it shows, and types and clicks through the
// server's test extension. Xlib stays inside xsession.cpp, so its macros
// (None, Bool, Status...) never meet the tests.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace pizzadrop::e2e {

// Long enough for a loaded machine under sanitizers; waits end as soon as
// what they wait for holds, so a fast machine never pays for it.
constexpr std::chrono::milliseconds kPatience{10000};

// An X window id; 0 is no window.
using WindowId = unsigned long;

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};
std::ostream& operator<<(std::ostream& out, const Rect& r);

// Polls every 20 ms until the condition holds (true) or the time is up (false).
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kPatience);

// True when the condition held at every poll for the whole duration: the
// way to check that something does not happen.
bool holdsFor(const std::function<bool()>& condition, std::chrono::milliseconds duration);

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A child process whose standard output and error are kept in memory files.
// It is killed at the end if it still runs.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts argv[0] (a path) in workDir. The child sees DISPLAY = display,
    // or no DISPLAY at all when display is nullopt, and never a setting that
    // would steer it off X (SDL_VIDEODRIVER, WAYLAND_DISPLAY); a sanitized
    // build's leak check leaves out the system libraries' own leaks. keepFd,
    // if not -1, stays open in the child under the same number.
    bool start(const std::vector<std::string>& argv, const std::string& workDir,
               const std::optional<std::string>& display, int keepFd = -1);

    bool running();
    // "running", or how it ended, for failure messages.
    std::string state();
    // The exit code once the process has ended (128 + signal when a signal
    // ended it), or nullopt if it still runs after the timeout.
    std::optional<int> waitExit(std::chrono::milliseconds timeout = kPatience);
    void kill();

    std::string standardOutput() const;
    std::string standardError() const;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
    int out_ = -1;
    int err_ = -1;
};

// Its own Xvfb (display number picked by the server), one client connection
// to it, and at most one program under test. Tear-down kills the program,
// then the server.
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

    // Starts the program on this display, in workDir, with no arguments.
    Process& launch(const std::string& program, const std::string& workDir);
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

    // Hands the keyboard focus to the window as a window manager would, and
    // gives the client time to act on it.
    void focus(WindowId window);
    void movePointer(int x, int y);
    void pressButton(int button);
    void releaseButton(int button);
    // Press, hold across a few polls of the program, release.
    void click(int x, int y, int button = 1);
    // Keys by keysym name ("Escape", "Return", "Alt_L"); false if the
    // server's keymap has no such key.
    bool pressKey(const char* keysym);
    bool releaseKey(const char* keysym);
    // Presses the modifiers in order, taps the key, releases them in reverse.
    bool tapKey(const char* keysym, std::initializer_list<const char*> modifiers = {});

    // What a window manager sends when the user clicks the close box.
    void sendCloseRequest(WindowId window);

private:
    bool startServer(int width, int height);
    bool fakeKey(const char* keysym, bool down);

    Process server_;
    Process program_;
    _XDisplay* display_ = nullptr;
    std::string name_;
    std::string why_;
};

}  // namespace pizzadrop::e2e
