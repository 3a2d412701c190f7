/*
 * Runs a private Xvfb server for end-to-end tests and drives the windows in it through Xlib and
 * the XTEST extension. The constructor starts Xvfb, reads back its display number, connects,
 * checks for XTEST and may start a window manager, waiting for its EWMH check window. A failed
 * start leaves display_ null, and the methods then return early or empty. Window lookup walks the
 * whole window tree, pixels are read from the root so covering windows show, and faked input is
 * flushed with XSync. A process-wide list of open sessions lets a failure save a screenshot of
 * every display; tear-down ends the program, then the window manager, then the server.
 */
#include "xsession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <system_error>
#include <thread>

namespace pizzadrop::e2e {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Spans at least two of the program's polls (one every 18 ms plus the
// frame's work), so a held button or key is seen down in one of them.
constexpr milliseconds kHold{60};
// SDL acts on a FocusIn only after a grace period of 200 ms, to ride out the
// focus flicker of global hot keys; a window manager's focus change takes
// effect for the client no sooner.
constexpr milliseconds kFocusSettle{300};
// A server that ignores SIGTERM this long is killed.
constexpr milliseconds kServerGrace{3000};
// The server draws at this depth, so every channel of a pixel is 8 bits.
constexpr int kDepth = 24;

// A window may vanish between listing it and asking about it; the default
// handler would end the test process over that BadWindow.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Reads one line from fd, giving up when the writer closes it or time runs out.
std::optional<std::string> readLine(int fd, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::string line;
    while (Clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        // The extra millisecond keeps a remainder under 1 ms from becoming a zero-timeout busy
        // poll. A timeout or an interrupted poll (result 0 or less) just loops back to the
        // deadline check.
        if (poll(&ready, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
        char c = 0;
        // A read of 0 bytes means every write end is closed, so a partial line is dropped and
        // nullopt returned.
        if (read(fd, &c, 1) != 1) return std::nullopt;
        // The newline itself is not part of the returned line.
        if (c == '\n') return line;
        line += c;
    }
    return std::nullopt;
}

// Depth-first search: each window is checked before its descendants, and the descendants are
// searched whether or not the window matched. This finds client windows a window manager has
// reparented into frames.
void collectNamed(XSession& session, Display* display, Window parent, const std::string& name,
                  bool viewableOnly, std::vector<WindowId>& found) {
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // A window that vanished since it was listed fails the query and its subtree is skipped.
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
        const Window child = children[i];
        const bool named = session.wmName(child) == name || session.netWmName(child) == name;
        if (named && (!viewableOnly || session.viewable(child))) found.push_back(child);
        collectNamed(session, display, child, name, viewableOnly, found);
    }
    if (children) XFree(children);
}

// Shifts the masked bits down to bit 0 and keeps eight of them. For example, pixel 0x123456 with
// mask 0xFF0000 gives 0x12. A zero mask returns 0 before __builtin_ctzl, which is undefined for 0.
std::uint32_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    return static_cast<std::uint32_t>((pixel & mask) >> __builtin_ctzl(mask)) & 0xFF;
}

}  // namespace

Offset frameOffset() {
    // Parsed once per process. "8,31" gives {8, 31}, while a missing value or "8;31" gives {0, 0}.
    static const Offset offset = [] {
        Offset given;
        const char* text = std::getenv("PIZZADROP_E2E_FRAME_OFFSET");
        char comma = 0;
        std::istringstream in(text ? text : "");
        if (!(in >> given.x >> comma >> given.y) || comma != ',') return Offset{};
        return given;
    }();
    return offset;
}

milliseconds launchAllowance() {
    static const milliseconds allowance = [] {
        const char* text = std::getenv("PIZZADROP_E2E_LAUNCH_ALLOWANCE_MS");
        // Read once per process; an unset or non-numeric value gives 0 ms.
        return milliseconds(text ? std::strtol(text, nullptr, 10) : 0);
    }();
    return allowance;
}

bool followsScaleChanges() {
    // Only the variable's presence counts, so even an empty value turns following off.
    static const bool follows = std::getenv("PIZZADROP_E2E_SCALE_AT_START_ONLY") == nullptr;
    return follows;
}

namespace {
// Each constructed session adds itself, even one whose server never came up, and its destructor
// removes it.
std::vector<XSession*>& openSessions() {
    static std::vector<XSession*> sessions;
    return sessions;
}
}  // namespace

std::string XSession::saveScreenForTrail(const std::string& label) {
    const char* dir = std::getenv("PIZZADROP_TRAIL_DIR");
    if (!dir || !*dir || !display_) return {};
    std::string name;
    // Every byte that is not a letter or digit becomes '-'. With label "drop a pizza" on display
    // ":5", the file is "drop-a-pizza-display5.png"; substr(1) drops the colon.
    for (const char c : label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    const std::string path = std::string(dir) + "/" + name + "-display" + name_.substr(1) + ".png";
    Process shot;
    // The import command grabs the root window of this display; a start failure or non-zero exit
    // yields an empty path.
    if (!shot.start({"import", "-window", "root", "-display", name_, path}, "", name_) || shot.waitExit() != 0)
        return {};
    return path;
}

void XSession::saveScreensForTrail(const std::string& label) {
    for (XSession* session : openSessions()) {
        const std::string path = session->saveScreenForTrail(label);
        // Sessions without a connection or a trail directory return an empty path and print
        // nothing.
        if (!path.empty()) std::fprintf(stderr, "the X display %s as the failure left it: %s\n", session->name_.c_str(), path.c_str());
    }
}

XSession::XSession(int screenWidth, int screenHeight) {
    openSessions().push_back(this);
    // The handler is process-wide and is set before the first connection, so every session's
    // requests fall under it.
    XSetErrorHandler(ignoreXError);
    if (!startServer(screenWidth, screenHeight)) {
        server_.kill();
        return;
    }
    const char* windowManager = std::getenv("PIZZADROP_E2E_WINDOW_MANAGER");
    // If a window manager was asked for but fails, the whole session is torn down, so ready()
    // turns false with why_ set by startWindowManager.
    if (windowManager && *windowManager && !startWindowManager(windowManager)) {
        windowManager_.kill();
        XCloseDisplay(display_);
        display_ = nullptr;
        server_.kill();
    }
}

XSession::~XSession() {
    // The session leaves the list first, so saveScreensForTrail never reaches a half-destroyed
    // session.
    std::erase(openSessions(), this);
    program_.kill();
    windowManager_.kill();
    if (display_) XCloseDisplay(display_);
    // A server that ends on SIGTERM removes its lock file and socket.
    if (server_.running()) {
        ::kill(server_.pid(), SIGTERM);
        // SIGTERM and a grace period first; the kill that follows handles a server that outlasts
        // it.
        server_.waitExit(kServerGrace);
    }
    server_.kill();
}

void XSession::killServer() {
    // With display_ null afterwards, the other methods return early instead of using a dead
    // connection.
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    server_.kill();
}

bool XSession::startServer(int width, int height) {
    int pipeEnds[2];
    // O_CLOEXEC keeps both ends out of children by default. The write end's number is named to
    // -displayfd and also passed to start.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        why_ = "no pipe for the server's display number";
        return false;
    }
    const std::string screenSize =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(kDepth);
    const bool started = server_.start({"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-screen", "0",
                                        screenSize, "-nolisten", "tcp"},
                                       "", std::nullopt, pipeEnds[1]);
    // Closing this process's copy of the write end means a server that dies before writing leaves
    // no writer, so readLine sees end-of-file at once instead of waiting out kPatience.
    close(pipeEnds[1]);
    // The server writes its display number once it accepts connections.
    const std::optional<std::string> number = started ? readLine(pipeEnds[0], kPatience) : std::nullopt;
    close(pipeEnds[0]);
    if (!number || number->empty()) {
        // A short wait gives a dying server time to exit, so state() and standardError() report
        // its end.
        server_.waitExit(milliseconds(100));
        why_ = "Xvfb (from PATH) did not come up; it " + server_.state() + ": " + server_.standardError();
        return false;
    }
    // For example, the line "5" gives the display name ":5".
    name_ = ":" + *number;
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) {
        why_ = "cannot connect to Xvfb on " + name_;
        return false;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    // Every faked click, key and pointer move goes through XTEST, so a server without it cannot
    // serve the tests.
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        why_ = "Xvfb on " + name_ + " has no XTEST extension";
        XCloseDisplay(display_);
        display_ = nullptr;
        return false;
    }
    return true;
}

bool XSession::startWindowManager(const std::string& command) {
    std::vector<std::string> words;
    std::istringstream in(command);
    // The command is split on whitespace with no quoting: "openbox --sm-disable" gives two words.
    for (std::string word; in >> word;) words.push_back(word);
    if (!windowManager_.start(words, "", name_)) {
        why_ = "cannot start the window manager " + command;
        return false;
    }
    // A window manager that has taken over the screen names its own check
    // window on the root, as every EWMH window manager does.
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    // A window manager that has exited counts as not managing, as does a root without the
    // property.
    const bool managing = waitUntil([&] {
        if (!windowManager_.running()) return false;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Asks for one 32-bit item of type WINDOW and accepts only exactly one.
        const bool named = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False,
                                              XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                           data && count == 1;
        if (data) XFree(data);
        return named;
    });
    if (!managing) {
        why_ = "the window manager " + command + " did not take over " + name_ + "; it " + windowManager_.state() +
               ": " + windowManager_.standardError();
    }
    return managing;
}

Rect XSession::screen() const {
    if (!display_) return {};
    // The default screen's size at origin (0, 0); a zero rectangle without a connection.
    return {0, 0, DisplayWidth(display_, DefaultScreen(display_)), DisplayHeight(display_, DefaultScreen(display_))};
}

Process& XSession::launch(const std::string& program, const std::string& workDir,
                          const std::optional<Account>& account) {
    // Without a connection the program is not started, and the unstarted Process is returned.
    if (!display_) return program_;
    program_.start(programCommand(program), workDir, name_, -1, account);
    return program_;
}

std::vector<WindowId> XSession::windowsNamed(const std::string& name, bool viewableOnly) {
    std::vector<WindowId> found;
    if (display_) collectNamed(*this, display_, DefaultRootWindow(display_), name, viewableOnly, found);
    return found;
}

WindowId XSession::findWindow(const std::string& name, milliseconds timeout) {
    WindowId window = 0;
    waitUntil(
        [&] {
            // Only viewable windows count, and the first one found in tree order wins.
            const std::vector<WindowId> found = windowsNamed(name, true);
            if (!found.empty()) window = found.front();
            return window != 0;
        },
        timeout);
    return window;
}

bool XSession::viewable(WindowId window) {
    XWindowAttributes attributes{};
    // IsViewable needs the window and all its ancestors mapped; a vanished window fails the
    // attribute query.
    return display_ && XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

std::string XSession::wmName(WindowId window) {
    char* text = nullptr;
    // XFetchName fails or yields null when WM_NAME is unset.
    if (!display_ || !XFetchName(display_, window, &text) || !text) return {};
    std::string name = text;
    XFree(text);
    return name;
}

std::string XSession::netWmName(WindowId window) {
    if (!display_) return {};
    const Atom property = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for up to 1024 32-bit units (4096 bytes), so longer names come back cut short.
    if (XGetWindowProperty(display_, window, property, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) != Success ||
        !data) {
        return {};
    }
    // Only an 8-bit UTF8_STRING value counts; a property of any other type gives an empty name.
    std::string name = (type == utf8 && format == 8) ? std::string(reinterpret_cast<char*>(data), count) : "";
    XFree(data);
    return name;
}

bool XSession::hasProtocol(WindowId window, const char* protocolAtom) {
    if (!display_) return false;
    const Atom wanted = XInternAtom(display_, protocolAtom, False);
    Atom* protocols = nullptr;
    int count = 0;
    // Fails when the window has no WM_PROTOCOLS property, which counts as not listed.
    if (!XGetWMProtocols(display_, window, &protocols, &count)) return false;
    bool listed = false;
    for (int i = 0; i < count; ++i) listed = listed || protocols[i] == wanted;
    XFree(protocols);
    return listed;
}

std::optional<Rect> XSession::clientRect(WindowId window) {
    XWindowAttributes attributes{};
    if (!display_ || !XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    // Translating the window's own origin to root coordinates accounts for any reparenting frames.
    // A client at (8, 31) inside a frame at (100, 50) gives (108, 81). The size excludes the
    // border.
    if (!XTranslateCoordinates(display_, window, attributes.root, 0, 0, &x, &y, &child)) return std::nullopt;
    return Rect{x, y, attributes.width, attributes.height};
}

std::vector<std::uint32_t> XSession::readPixels(const Rect& area) {
    const Rect whole = screen();
    // On a 1920-wide screen, {1910, 0, 20, 10} ends at 1930 and is rejected. Without a connection,
    // screen() is all zero and every area is rejected.
    if (area.x < 0 || area.y < 0 || area.width <= 0 || area.height <= 0 || area.x + area.width > whole.width ||
        area.y + area.height > whole.height) {
        return {};
    }
    // The root shows what is on the screen: the window and whatever covers it.
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), area.x, area.y,
                              static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), AllPlanes,
                              ZPixmap);
    if (!image) return {};
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height));
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // Each pixel is packed by its image's masks into 0xRRGGBB, whatever the server's bit
            // order.
            pixels.push_back(channel(p, image->red_mask) << 16 | channel(p, image->green_mask) << 8 |
                             channel(p, image->blue_mask));
        }
    }
    XDestroyImage(image);
    return pixels;
}

Picture XSession::readWindow(WindowId window, const std::optional<Rect>& part) {
    const std::optional<Rect> area = clientRect(window);
    if (!area) return {};
    // The part is relative to the client origin: with the client at (108, 81), part {10, 20, 30,
    // 40} reads {118, 101, 30, 40}.
    const Rect wanted = part ? Rect{area->x + part->x, area->y + part->y, part->width, part->height} : *area;
    Picture picture{wanted.width, wanted.height, readPixels(wanted)};
    // A part reaching off the screen yields no pixels and so an empty Picture.
    if (picture.pixels.empty()) return {};
    return picture;
}

bool XSession::setResources(const std::string& text) {
    if (!display_) return false;
    XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // XSync makes sure the server holds the new property before the caller launches or checks
    // anything.
    XSync(display_, False);
    return true;
}

WindowId XSession::createWindow(const Rect& area, const std::string& name) {
    if (!display_) return 0;
    const int screenNumber = DefaultScreen(display_);
    // No border, white background; without a window manager the window sits exactly at area.
    const Window window =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), area.x, area.y, static_cast<unsigned>(area.width),
                            static_cast<unsigned>(area.height), 0, BlackPixel(display_, screenNumber),
                            WhitePixel(display_, screenNumber));
    if (window == 0) return 0;
    XStoreName(display_, window, name.c_str());
    XMapWindow(display_, window);
    XSync(display_, False);
    // Gives 0 if the window is not viewable in time, though the created window still exists.
    return waitUntil([&] { return viewable(window); }) ? window : 0;
}

void XSession::focus(WindowId window) {
    if (!display_) return;
    if (windowManager_.running()) {
        // Source 2: a pager or task bar, whose requests a window manager
        // always grants.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        // data.l[0] is the source indication that the comment above describes.
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    } else {
        XRaiseWindow(display_, window);
        // Without a window manager the harness raises the window and sets the focus itself; if
        // that window goes away, the focus reverts to the pointer root.
        XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    }
    XSync(display_, False);
    waitUntil([&] {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(display_, &focused, &revert);
        // The client may hand the focus on to a window of its own inside.
        for (Window at = focused; at != 0 && at != PointerRoot;) {
            if (at == window) return true;
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, at, &root, &parent, &children, &count)) return false;
            if (children) XFree(children);
            // The walk stops at a window whose parent is the root, so a top-level window is
            // checked and the root never is.
            at = parent == root ? 0 : parent;
        }
        return false;
    });
    // The settle delay runs even when the wait above ran out.
    std::this_thread::sleep_for(kFocusSettle);
}

void XSession::movePointer(int x, int y) {
    if (!display_) return;
    // Screen -1 means the current screen; x and y are root coordinates.
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
}

void XSession::pressButton(int button) {
    if (!display_) return;
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
    XSync(display_, False);
}

void XSession::releaseButton(int button) {
    if (!display_) return;
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
    XSync(display_, False);
}

void XSession::click(int x, int y, int button) {
    // The pointer moves first so the press lands at (x, y).
    movePointer(x, y);
    pressButton(button);
    std::this_thread::sleep_for(kHold);
    releaseButton(button);
}

void XSession::tapButton(int button) {
    if (!display_) return;
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
    // Both events go out before the single XSync, which is what makes them arrive together.
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
    XSync(display_, False);
}

bool XSession::fakeKey(const char* keysym, bool down) {
    if (!display_) return false;
    const KeySym symbol = XStringToKeysym(keysym);
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display_, symbol);
    // An unknown keysym name or a keysym with no keycode in the server's map sends nothing.
    if (code == 0) return false;
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    XSync(display_, False);
    return true;
}

bool XSession::pressKey(const char* keysym) { return fakeKey(keysym, true); }

bool XSession::releaseKey(const char* keysym) { return fakeKey(keysym, false); }

bool XSession::tapKey(const char* keysym, std::initializer_list<const char*> modifiers) {
    bool known = true;
    // Each call comes before && known, so every press and release is still sent after a failure;
    // the result is false if any key was unknown.
    for (const char* modifier : modifiers) known = pressKey(modifier) && known;
    known = pressKey(keysym) && known;
    std::this_thread::sleep_for(kHold);
    known = releaseKey(keysym) && known;
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) known = releaseKey(*it) && known;
    return known;
}

void XSession::sendCloseRequest(WindowId window) {
    if (!display_) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // A ClientMessage with an empty event mask goes to the window's own client, as
    // WM_DELETE_WINDOW expects.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

}  // namespace pizzadrop::e2e
