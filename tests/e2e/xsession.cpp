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

extern char** environ;

namespace pizzadrop::e2e {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kPollStep{20};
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

// Settings the child takes from the harness, or must not have: the display is
// the test's choice, and no hint may steer SDL away from X.
bool replacedSetting(const char* entry) {
    for (const char* name : {"DISPLAY=", "SDL_VIDEODRIVER=", "WAYLAND_DISPLAY=", "LSAN_OPTIONS="}) {
        if (std::strncmp(entry, name, std::strlen(name)) == 0) return true;
    }
    return false;
}

// A sanitized build of the program checks for leaks at exit; leaks of the
// system libraries under SDL are not its own, and neither is the list of
// suppressions the checker would print, so both stay off its standard error.
std::string leakCheckSetting() {
    const char* given = std::getenv("LSAN_OPTIONS");
    return std::string("LSAN_OPTIONS=") + (given && *given ? std::string(given) + ":" : "") +
           "suppressions=" PIZZADROP_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t got = pread(fd, buffer, sizeof buffer, at);
        if (got <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
}

// Reads one line from fd, giving up when the writer closes it or time runs out.
std::optional<std::string> readLine(int fd, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::string line;
    while (Clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (poll(&ready, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
        char c = 0;
        if (read(fd, &c, 1) != 1) return std::nullopt;
        if (c == '\n') return line;
        line += c;
    }
    return std::nullopt;
}

void collectNamed(XSession& session, Display* display, Window parent, const std::string& name,
                  bool viewableOnly, std::vector<WindowId>& found) {
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
        const Window child = children[i];
        const bool named = session.wmName(child) == name || session.netWmName(child) == name;
        if (named && (!viewableOnly || session.viewable(child))) found.push_back(child);
        collectNamed(session, display, child, name, viewableOnly, found);
    }
    if (children) XFree(children);
}

std::uint32_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    return static_cast<std::uint32_t>((pixel & mask) >> __builtin_ctzl(mask)) & 0xFF;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << r.width << "x" << r.height << " at (" << r.x << ", " << r.y << ")";
}

const std::string& programUnderTest() {
    static const std::string program = [] {
        const char* chosen = std::getenv("PIZZADROP_E2E_PROGRAM");
        return std::string(chosen && *chosen ? chosen : PIZZADROP_PROGRAM);
    }();
    return program;
}

std::vector<std::string> programCommand(const std::string& program) {
    std::vector<std::string> command;
    std::istringstream launcher(std::getenv("PIZZADROP_E2E_LAUNCHER") ? std::getenv("PIZZADROP_E2E_LAUNCHER") : "");
    for (std::string word; launcher >> word;) command.push_back(word);
    command.push_back(program);
    return command;
}

Offset frameOffset() {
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
        return milliseconds(text ? std::strtol(text, nullptr, 10) : 0);
    }();
    return allowance;
}

bool waitUntil(const std::function<bool()>& condition, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollStep);
    }
}

bool holdsFor(const std::function<bool()>& condition, milliseconds duration) {
    const auto end = Clock::now() + duration;
    do {
        if (!condition()) return false;
        std::this_thread::sleep_for(kPollStep);
    } while (Clock::now() < end);
    return condition();
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pizzadrop-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

Process::~Process() {
    kill();
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
}

bool Process::start(const std::vector<std::string>& argv, const std::string& workDir,
                    const std::optional<std::string>& display, int keepFd, const std::optional<Account>& account) {
    if (argv.empty()) return false;
    kill();
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
    pid_ = -1;
    exitCode_.reset();
    out_ = memfd_create("stdout", MFD_CLOEXEC);
    err_ = memfd_create("stderr", MFD_CLOEXEC);
    if (out_ < 0 || err_ < 0) return false;

    // Everything the child needs is built before fork: after it, only calls
    // that are safe in a copy of a threaded process.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const std::string displaySetting = "DISPLAY=" + display.value_or("");
    std::vector<char*> env;
    for (char** entry = environ; *entry; ++entry) {
        if (!replacedSetting(*entry)) env.push_back(*entry);
    }
    if (display) env.push_back(const_cast<char*>(displaySetting.c_str()));
    const std::string leakSetting = leakCheckSetting();
    env.push_back(const_cast<char*>(leakSetting.c_str()));
    env.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing < 0 || dup2(nothing, 0) < 0 || dup2(out_, 1) < 0 || dup2(err_, 2) < 0) _exit(127);
        if (keepFd >= 0 && fcntl(keepFd, F_SETFD, 0) < 0) _exit(127);
        // Groups first: once the user id is given up, they can no longer be.
        if (account && (setgroups(0, nullptr) != 0 || setgid(account->gid) != 0 || setuid(account->uid) != 0)) {
            _exit(127);
        }
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
        execvpe(args[0], args.data(), env.data());
        _exit(127);
    }
    return true;
}

bool Process::running() {
    if (pid_ < 0 || exitCode_) return false;
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == 0) return true;
    // -1: the child is not ours to wait for any more, so its code is lost.
    exitCode_ = ended != pid_ ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

std::string Process::state() {
    if (running()) return "running";
    return exitCode_ ? "ended with code " + std::to_string(*exitCode_) : "never started";
}

std::optional<int> Process::waitExit(milliseconds timeout) {
    waitUntil([this] { return !running(); }, timeout);
    return exitCode_;
}

void Process::kill() {
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    exitCode_ = 128 + SIGKILL;
}

std::string Process::standardOutput() const { return out_ < 0 ? std::string() : readAll(out_); }

std::string Process::standardError() const { return err_ < 0 ? std::string() : readAll(err_); }

namespace {
std::vector<XSession*>& openSessions() {
    static std::vector<XSession*> sessions;
    return sessions;
}
}  // namespace

std::string XSession::saveScreenForTrail(const std::string& label) {
    const char* dir = std::getenv("PIZZADROP_TRAIL_DIR");
    if (!dir || !*dir || !display_) return {};
    std::string name;
    for (const char c : label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    const std::string path = std::string(dir) + "/" + name + "-display" + name_.substr(1) + ".png";
    Process shot;
    if (!shot.start({"import", "-window", "root", "-display", name_, path}, "", name_) || shot.waitExit() != 0)
        return {};
    return path;
}

void XSession::saveScreensForTrail(const std::string& label) {
    for (XSession* session : openSessions()) {
        const std::string path = session->saveScreenForTrail(label);
        if (!path.empty()) std::fprintf(stderr, "the X display %s as the failure left it: %s\n", session->name_.c_str(), path.c_str());
    }
}

XSession::XSession(int screenWidth, int screenHeight) {
    openSessions().push_back(this);
    XSetErrorHandler(ignoreXError);
    if (!startServer(screenWidth, screenHeight)) {
        server_.kill();
        return;
    }
    const char* windowManager = std::getenv("PIZZADROP_E2E_WINDOW_MANAGER");
    if (windowManager && *windowManager && !startWindowManager(windowManager)) {
        windowManager_.kill();
        XCloseDisplay(display_);
        display_ = nullptr;
        server_.kill();
    }
}

XSession::~XSession() {
    std::erase(openSessions(), this);
    program_.kill();
    windowManager_.kill();
    if (display_) XCloseDisplay(display_);
    // A server that ends on SIGTERM removes its lock file and socket.
    if (server_.running()) {
        ::kill(server_.pid(), SIGTERM);
        server_.waitExit(kServerGrace);
    }
    server_.kill();
}

void XSession::killServer() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    server_.kill();
}

bool XSession::startServer(int width, int height) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        why_ = "no pipe for the server's display number";
        return false;
    }
    const std::string screenSize =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(kDepth);
    const bool started = server_.start({"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-screen", "0",
                                        screenSize, "-nolisten", "tcp"},
                                       "", std::nullopt, pipeEnds[1]);
    close(pipeEnds[1]);
    // The server writes its display number once it accepts connections.
    const std::optional<std::string> number = started ? readLine(pipeEnds[0], kPatience) : std::nullopt;
    close(pipeEnds[0]);
    if (!number || number->empty()) {
        server_.waitExit(milliseconds(100));
        why_ = "Xvfb (from PATH) did not come up; it " + server_.state() + ": " + server_.standardError();
        return false;
    }
    name_ = ":" + *number;
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) {
        why_ = "cannot connect to Xvfb on " + name_;
        return false;
    }
    int event = 0, error = 0, major = 0, minor = 0;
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
    for (std::string word; in >> word;) words.push_back(word);
    if (!windowManager_.start(words, "", name_)) {
        why_ = "cannot start the window manager " + command;
        return false;
    }
    // A window manager that has taken over the screen names its own check
    // window on the root, as every EWMH window manager does.
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    const bool managing = waitUntil([&] {
        if (!windowManager_.running()) return false;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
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
    return {0, 0, DisplayWidth(display_, DefaultScreen(display_)), DisplayHeight(display_, DefaultScreen(display_))};
}

Process& XSession::launch(const std::string& program, const std::string& workDir,
                          const std::optional<Account>& account) {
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
            const std::vector<WindowId> found = windowsNamed(name, true);
            if (!found.empty()) window = found.front();
            return window != 0;
        },
        timeout);
    return window;
}

bool XSession::viewable(WindowId window) {
    XWindowAttributes attributes{};
    return display_ && XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

std::string XSession::wmName(WindowId window) {
    char* text = nullptr;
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
    if (XGetWindowProperty(display_, window, property, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) != Success ||
        !data) {
        return {};
    }
    std::string name = (type == utf8 && format == 8) ? std::string(reinterpret_cast<char*>(data), count) : "";
    XFree(data);
    return name;
}

bool XSession::hasProtocol(WindowId window, const char* protocolAtom) {
    if (!display_) return false;
    const Atom wanted = XInternAtom(display_, protocolAtom, False);
    Atom* protocols = nullptr;
    int count = 0;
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
    if (!XTranslateCoordinates(display_, window, attributes.root, 0, 0, &x, &y, &child)) return std::nullopt;
    return Rect{x, y, attributes.width, attributes.height};
}

std::vector<std::uint32_t> XSession::readPixels(const Rect& area) {
    const Rect whole = screen();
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
    const Rect wanted = part ? Rect{area->x + part->x, area->y + part->y, part->width, part->height} : *area;
    Picture picture{wanted.width, wanted.height, readPixels(wanted)};
    if (picture.pixels.empty()) return {};
    return picture;
}

WindowId XSession::createWindow(const Rect& area, const std::string& name) {
    if (!display_) return 0;
    const int screenNumber = DefaultScreen(display_);
    const Window window =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), area.x, area.y, static_cast<unsigned>(area.width),
                            static_cast<unsigned>(area.height), 0, BlackPixel(display_, screenNumber),
                            WhitePixel(display_, screenNumber));
    if (window == 0) return 0;
    XStoreName(display_, window, name.c_str());
    XMapWindow(display_, window);
    XSync(display_, False);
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
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    } else {
        XRaiseWindow(display_, window);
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
            at = parent == root ? 0 : parent;
        }
        return false;
    });
    std::this_thread::sleep_for(kFocusSettle);
}

void XSession::movePointer(int x, int y) {
    if (!display_) return;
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
    movePointer(x, y);
    pressButton(button);
    std::this_thread::sleep_for(kHold);
    releaseButton(button);
}

void XSession::tapButton(int button) {
    if (!display_) return;
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
    XSync(display_, False);
}

bool XSession::fakeKey(const char* keysym, bool down) {
    if (!display_) return false;
    const KeySym symbol = XStringToKeysym(keysym);
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display_, symbol);
    if (code == 0) return false;
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    XSync(display_, False);
    return true;
}

bool XSession::pressKey(const char* keysym) { return fakeKey(keysym, true); }

bool XSession::releaseKey(const char* keysym) { return fakeKey(keysym, false); }

bool XSession::tapKey(const char* keysym, std::initializer_list<const char*> modifiers) {
    bool known = true;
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
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

namespace {

// The blend that moves the screen toward the background, 121 parts in 256,
// with the result rounded down.
constexpr unsigned kBlendWeight = 121;

std::uint32_t byteOf(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

std::uint32_t restingByte(std::uint32_t source) {
    std::uint32_t shown = 0;
    for (;;) {
        const std::uint32_t next = ((256 - kBlendWeight) * shown + kBlendWeight * source) / 256;
        if (next == shown) return shown;
        shown = next;
    }
}

// A shown pixel that the background at rest no longer moves: each byte at
// most 2 below the background's, never above.
bool heldStill(std::uint32_t shown, std::uint32_t background) {
    for (int shift : {0, 8, 16}) {
        const std::uint32_t s = byteOf(shown, shift);
        const std::uint32_t b = byteOf(background, shift);
        if (s > b || s + 2 < b) return false;
    }
    return true;
}

void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string hexPixel(std::uint32_t pixel) {
    std::ostringstream text;
    text << "0x" << std::hex << pixel;
    return text.str();
}

}  // namespace

Picture decodePicture(const std::string& path) {
    // PPM: a short text header with the size, then three bytes a pixel.
    const std::string command = std::string(PIZZADROP_CONVERT) + " '" + path + "' -depth 8 ppm:- 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string bytes;
    char buffer[65536];
    for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) bytes.append(buffer, got);
    if (pclose(pipe) != 0) return {};

    std::istringstream in(bytes);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();  // the one white-space character ahead of the pixels
    if (!in || magic != "P6" || maximum != 255 || width <= 0 || height <= 0) return {};
    const auto start = static_cast<std::size_t>(in.tellg());
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (bytes.size() < start + 3 * count) return {};
    Picture picture{width, height, std::vector<std::uint32_t>(count)};
    const auto* rgb = reinterpret_cast<const unsigned char*>(bytes.data() + start);
    for (std::size_t i = 0; i < count; ++i) {
        picture.pixels[i] = std::uint32_t{rgb[3 * i]} << 16 | std::uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    }
    return picture;
}

bool writeBmp(const std::string& path, const Picture& picture) {
    constexpr std::uint32_t kHeadersBytes = 14 + 40;
    const auto rowBytes = (static_cast<std::uint32_t>(picture.width) * 3 + 3) & ~3u;  // rows end on 4 bytes
    const std::uint32_t rowsBytes = rowBytes * static_cast<std::uint32_t>(picture.height);
    std::string file = "BM";
    putLittleEndian(file, kHeadersBytes + rowsBytes, 4);
    putLittleEndian(file, 0, 4);  // reserved
    putLittleEndian(file, kHeadersBytes, 4);
    putLittleEndian(file, 40, 4);
    putLittleEndian(file, static_cast<std::uint32_t>(picture.width), 4);
    putLittleEndian(file, static_cast<std::uint32_t>(picture.height), 4);  // positive: bottom row first
    putLittleEndian(file, 1, 2);   // planes
    putLittleEndian(file, 24, 2);  // bits a pixel
    putLittleEndian(file, 0, 4);   // no compression
    putLittleEndian(file, rowsBytes, 4);
    putLittleEndian(file, 2835, 4);  // 72 dots an inch, both ways
    putLittleEndian(file, 2835, 4);
    putLittleEndian(file, 0, 4);  // no colour table
    putLittleEndian(file, 0, 4);
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) putLittleEndian(file, picture.at(x, y), 3);
        file.append(rowBytes - static_cast<std::uint32_t>(picture.width) * 3, '\0');
    }
    std::ofstream out(path, std::ios::binary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out.flush());
}

Picture restingPicture(const Picture& background) {
    std::uint32_t rest[256];
    for (std::uint32_t b = 0; b < 256; ++b) rest[b] = restingByte(b);
    Picture picture{kClientWidth, kClientHeight,
                    std::vector<std::uint32_t>(static_cast<std::size_t>(kClientWidth) * kClientHeight)};
    for (int y = 0; y < kClientHeight; ++y) {
        for (int x = 0; x < kClientWidth; ++x) {
            const std::uint32_t b = background.at(x + kRestOffset, y + kRestOffset);
            if (b == kMagenta) continue;
            picture.at(x, y) = rest[byteOf(b, 16)] << 16 | rest[byteOf(b, 8)] << 8 | rest[byteOf(b, 0)];
        }
    }
    return picture;
}

std::string unsettled(const Picture& shown, const Rect& part, const Picture& background) {
    if (shown.width != part.width || shown.height != part.height || shown.empty()) return "nothing read";
    long count = 0;
    std::string first;
    for (int y = 0; y < part.height; ++y) {
        for (int x = 0; x < part.width; ++x) {
            const std::uint32_t b = background.at(part.x + x + kRestOffset, part.y + y + kRestOffset);
            if (b == kMagenta) continue;
            const std::uint32_t s = shown.at(x, y);
            if (heldStill(s, b)) continue;
            if (count++ == 0) {
                first = " the first at (" + std::to_string(part.x + x) + ", " + std::to_string(part.y + y) +
                        "): " + hexPixel(s) + " over background " + hexPixel(b);
            }
        }
    }
    return count == 0 ? "" : std::to_string(count) + " pixels off the background at rest," + first;
}

std::string difference(const Picture& shown, const Picture& expected) {
    if (shown.width != expected.width || shown.height != expected.height) {
        return "read " + std::to_string(shown.width) + "x" + std::to_string(shown.height) + ", expected " +
               std::to_string(expected.width) + "x" + std::to_string(expected.height);
    }
    long count = 0;
    std::string first;
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            if (shown.at(x, y) == expected.at(x, y)) continue;
            if (count++ == 0) {
                first = " the first at (" + std::to_string(x) + ", " + std::to_string(y) + "): " +
                        hexPixel(shown.at(x, y)) + " where " + hexPixel(expected.at(x, y)) + " was expected";
            }
        }
    }
    return count == 0 ? "" : std::to_string(count) + " pixels differ," + first;
}

}  // namespace pizzadrop::e2e
