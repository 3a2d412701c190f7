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

// A picture as 0xRRGGBB words, row by row from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool empty() const { return pixels.empty(); }
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    std::uint32_t& at(int x, int y) {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

// The program under test: the one this build made, or the one that
// PIZZADROP_E2E_PROGRAM names (a build for another architecture, say).
const std::string& programUnderTest();

// The command that starts a program: the words of PIZZADROP_E2E_LAUNCHER (an
// emulator such as qemu-aarch64, split at spaces), then the program.
std::vector<std::string> programCommand(const std::string& program);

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
// the checks of how soon a window appears: none, unless
// PIZZADROP_E2E_LAUNCH_ALLOWANCE_MS says how long (Wine starts its server
// and desktop afresh for each test).
std::chrono::milliseconds launchAllowance();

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

// An account other than the test's own for a child to run as.
struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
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
    // if not -1, stays open in the child under the same number. With an
    // account the child gives up every privilege and runs as that account.
    bool start(const std::vector<std::string>& argv, const std::string& workDir,
               const std::optional<std::string>& display, int keepFd = -1,
               const std::optional<Account>& account = std::nullopt);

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

// Decodes a picture file with ImageMagick, so that what the tests expect
// never comes from the program's own reader; empty if that fails.
Picture decodePicture(const std::string& path);
// Writes a plain 24-bit BMP: information header, no colour table, bottom-up.
bool writeBmp(const std::string& path, const Picture& picture);

// The program's client area.
constexpr int kClientWidth = 415;
constexpr int kClientHeight = 600;
// Where the background stands at rest: its corner at (−16, −16) on the screen.
constexpr int kRestOffset = 16;
// Never drawn, in the background as in the pizza.
constexpr std::uint32_t kMagenta = 0xFF00FF;

// The window once the background at rest has been blended over black frame
// after frame until nothing changes: each byte climbs from 0 by
// (s − d) × 121 / 256, rounded down, and stops 0 to 2 short of the
// background's. Magenta background pixels are never drawn and stay black.
Picture restingPicture(const Picture& background);

// Empty when shown, read over the part of the client area, is a picture that
// the background at rest holds still: from above a byte falls to the
// background's exactly, from below it stops 0 to 2 short, so every byte lies
// in that range. Else says what is wrong.
std::string unsettled(const Picture& shown, const Rect& part, const Picture& background);

// Empty when the pictures are equal, else how many pixels differ and the first.
std::string difference(const Picture& shown, const Picture& expected);

}  // namespace pizzadrop::e2e
