// The soak: the real program in a private Xvfb, with its own pictures, under
// a long random session of everything a user and a window manager do to it:
// clicks, holds and drags (out of the window and back), every button, the
// wheel, keys and key combinations, focus moving to another window and back,
// close requests and the odd Alt+Enter. Meanwhile it samples the program's
// memory and CPU time once a second and checks every few seconds that the
// window still exists and still answers a click. It fails when the program
// dies, when its memory grows after warm-up, when the window freezes or goes,
// or when Escape does not end it cleanly.
//
// As the end-to-end tests do, it drives another build's program through
// PIZZADROP_E2E_PROGRAM and PIZZADROP_E2E_LAUNCHER, in a session with the
// window manager of PIZZADROP_E2E_WINDOW_MANAGER: scripts/test-windows.sh
// soaks the Windows program under Wine with openbox. Every check holds
// there: the launchers exec what they start, and Wine runs a Windows program
// in the one process it started as, so the memory and CPU time read from
// /proc are the program's own.
//
// pizzadrop_soak [--seconds N] [--seed S] [--verbose]
// Exit code 0 when the soak passed, 1 when it failed, 2 on a bad command line.

#include "xsession.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace pizzadrop::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kDataDir = PIZZADROP_DATA_DIR;
constexpr const char* kCaption = "pizzadrop";
constexpr const char* kOtherCaption = "soak-other";

constexpr int kDefaultSeconds = 60;
// The soak is built with the program's sanitizers. AddressSanitizer keeps
// freed blocks in its quarantine (up to 256 MB) and every new allocation
// stack in its depot, so the program's RSS climbs while it frees all it
// allocates: there the growth is shown but not judged, and LeakSanitizer's
// check at exit, which fails the exit code, judges leaks instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kJudgeRss = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kJudgeRss = false;
#else
constexpr bool kJudgeRss = true;
#endif
#else
constexpr bool kJudgeRss = true;
#endif
// Allocator pages and SDL's event buffers settle within this much; a leak of
// even a few bytes a frame passes it within minutes.
constexpr long kRssSlackKb = 2048;
// The baseline is the peak of the first 10 s or the first sixth of the run,
// whichever is longer: long enough for every kind of action to have run.
constexpr int kMinWarmUpSeconds = 10;
constexpr int kWarmUpShare = 6;
constexpr milliseconds kSampleEvery{1000};
constexpr milliseconds kLiveEvery{5000};
// A click shows a pizza within a frame or two; two seconds leave room for a
// loaded machine and a sanitized build.
constexpr milliseconds kLiveTimeout{2000};
constexpr milliseconds kExitTimeout{5000};
// A window manager acts on a click on its frame or its desktop at once.
constexpr milliseconds kWindowManagerTimeout{2000};
// After Alt+Enter the window is torn down and built again.
constexpr milliseconds kRebuildTimeout{5000};
// The program polls about every 20 ms (18 ms pause plus the frame): 60 ms
// spans a few polls, so a held button is seen down.
constexpr milliseconds kHold{60};
// A new pizza needs one poll that sees the pointer inside with no button,
// then one that sees the press: the display thread hands events over every
// 10 ms, so 30 ms between release (or arrival) and press gives a poll its
// chance most of the time.
constexpr milliseconds kGap{30};
// Alt+Enter rebuilds the window; a few times a run is plenty.
constexpr seconds kAltEnterSpacing{20};
constexpr int kRecentActions = 25;  // shown when the soak fails
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kPizzaWidth = 94;
constexpr int kPizzaHeight = 92;

std::mutex printLock;

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    const std::lock_guard hold(printLock);
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void sleepFor(milliseconds d) { std::this_thread::sleep_for(d); }

std::string text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string text(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// ---------------------------------------------------------------------------
// The program as /proc shows it.

struct ProcReading {
    long rssKb = 0;
    long long cpuTicks = 0;  // user plus system time
};

// Nothing when the process is gone or a zombie: a zombie has no VmRSS line.
std::optional<ProcReading> readProc(pid_t pid) {
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream stat(base + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // The command name may hold spaces and parentheses; the fields after the
    // last ')' start with the state (field 3); utime and stime are 14 and 15.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::vector<std::string> f;
    for (std::string word; fields >> word;) f.push_back(word);
    if (f.size() < 13 || f[0] == "Z" || f[0] == "X") return std::nullopt;
    ProcReading reading;
    reading.cpuTicks = std::strtoll(f[11].c_str(), nullptr, 10) + std::strtoll(f[12].c_str(), nullptr, 10);
    std::ifstream status(base + "/status");
    bool found = false;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            reading.rssKb = std::strtol(line.c_str() + 6, nullptr, 10);
            found = true;
            break;
        }
    }
    if (!found) return std::nullopt;
    return reading;
}

// Samples the program once a second on its own thread, which touches /proc
// only: the X connections belong to the main thread.
class Monitor {
public:
    Monitor(pid_t pid, int runSeconds)
        : pid_(pid), warmUpSeconds_(std::max(kMinWarmUpSeconds, runSeconds / kWarmUpShare)) {}
    ~Monitor() { stop(); }

    void start() {
        thread_ = std::thread([this] { run(); });
    }
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }

    std::optional<std::string> failure() {
        const std::lock_guard hold(mutex_);
        return failure_;
    }
    bool gone() const { return gone_; }
    void liveStatus(const std::string& text) {
        const std::lock_guard hold(mutex_);
        live_ = text;
    }

    struct Figures {
        long startKb = 0;
        long baselineKb = 0;
        long endKb = 0;
        long peakAfterWarmUpKb = 0;
        double averageCpu = 0;
        double peakCpu = 0;
        int samples = 0;
    };
    Figures figures() {
        const std::lock_guard hold(mutex_);
        Figures f;
        if (samples_.empty()) return f;
        f.startKb = samples_.front().rssKb;
        f.baselineKb = baselineKb_;
        f.endKb = samples_.back().rssKb;
        f.peakAfterWarmUpKb = peakAfterWarmUpKb_;
        f.samples = static_cast<int>(samples_.size());
        const double wall = samples_.back().seconds - samples_.front().seconds;
        const double cpu = static_cast<double>(samples_.back().cpuTicks - samples_.front().cpuTicks) /
                           static_cast<double>(sysconf(_SC_CLK_TCK));
        f.averageCpu = wall > 0 ? 100.0 * cpu / wall : 0;
        f.peakCpu = peakCpu_;
        return f;
    }
    int warmUpSeconds() const { return warmUpSeconds_; }

private:
    struct Sample {
        double seconds = 0;
        long rssKb = 0;
        long long cpuTicks = 0;
    };

    void run() {
        const auto t0 = Clock::now();
        const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
        for (int k = 0; !stopping_; ++k) {
            std::this_thread::sleep_until(t0 + k * kSampleEvery);
            if (stopping_) return;
            const std::optional<ProcReading> r = readProc(pid_);
            if (!r) {
                gone_ = true;
                return;
            }
            const double t = std::chrono::duration<double>(Clock::now() - t0).count();
            const std::lock_guard hold(mutex_);
            double cpu = 0;
            if (!samples_.empty()) {
                const Sample& last = samples_.back();
                cpu = 100.0 * static_cast<double>(r->cpuTicks - last.cpuTicks) / ticksPerSecond /
                      std::max(1e-3, t - last.seconds);
                peakCpu_ = std::max(peakCpu_, cpu);
            }
            samples_.push_back({t, r->rssKb, r->cpuTicks});
            if (k <= warmUpSeconds_) {
                baselineKb_ = std::max(baselineKb_, r->rssKb);
            } else {
                peakAfterWarmUpKb_ = std::max(peakAfterWarmUpKb_, r->rssKb);
                if (kJudgeRss && r->rssKb > baselineKb_ + kRssSlackKb && !failure_) {
                    failure_ = "RSS grew after warm-up: " + std::to_string(r->rssKb) + " kB at " + std::to_string(k) +
                               " s, baseline " + std::to_string(baselineKb_) + " kB (peak of the first " +
                               std::to_string(warmUpSeconds_) + " s), allowed " +
                               std::to_string(baselineKb_ + kRssSlackKb) + " kB";
                }
            }
            {
                const std::lock_guard print(printLock);
                std::printf("sample %5d s  rss %7ld kB  cpu %5.1f %%  live %s%s\n", k, r->rssKb, cpu, live_.c_str(),
                            k == warmUpSeconds_ ? "  (end of warm-up)" : "");
                std::fflush(stdout);
            }
        }
    }

    pid_t pid_;
    int warmUpSeconds_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> gone_{false};
    std::mutex mutex_;
    std::vector<Sample> samples_;
    long baselineKb_ = 0;
    long peakAfterWarmUpKb_ = 0;
    double peakCpu_ = 0;
    std::optional<std::string> failure_;
    std::string live_ = "-";
};

// ---------------------------------------------------------------------------
// The session.

enum Kind {
    kClick,       // left button, held ~60 ms
    kTap,         // pressed and released within one poll: drops nothing
    kHoldButton,  // left held for a while, perhaps with a second button
    kDrag,        // held and moved, out of the window and back
    kOtherButton, // right, middle and the two extra buttons
    kWheel,
    kKey,
    kFocus,       // another window takes the focus, then gives it back
    kClose,       // the window manager's close request
    kAltEnter,
    kWander,      // the pointer moves without a button, in and out
    kLiveCheck,
    kKinds
};

constexpr std::array<const char*, kKinds> kKindNames = {"click", "tap",   "hold",      "drag",
                                                        "button", "wheel", "key",       "focus",
                                                        "close",  "alt+enter", "wander", "live-check"};

// How often each kind is picked; Alt+Enter and the live check are scheduled.
constexpr std::array<int, kKinds> kWeights = {50, 3, 5, 6, 8, 6, 16, 3, 3, 0, 4, 0};

struct Point {
    int x = 0;
    int y = 0;
};

struct KeyCombo {
    const char* key;
    std::vector<const char*> modifiers;  // pressed in order, released in reverse
};

// Everything but Escape, Ctrl+[ (also character 27) and Alt+Enter, which has
// its own, rare, action.
const std::vector<KeyCombo>& keyCombos() {
    static const std::vector<KeyCombo> combos = [] {
        std::vector<KeyCombo> c;
        static const char* const letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                              "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
        static const char* const fkeys[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                            "F7", "F8", "F9", "F10", "F11", "F12"};
        static const char* const navigation[] = {"Up",    "Down",  "Left",   "Right",  "Home",
                                                 "End",   "Prior", "Next",   "Insert", "Delete"};
        static const char* const keypad[] = {"KP_0", "KP_1", "KP_2", "KP_5", "KP_7", "KP_Divide",
                                             "KP_Decimal", "KP_Add", "KP_Enter"};
        static const char* const others[] = {"Tab", "Return", "BackSpace", "space", "1", "2", "0",
                                             "minus", "comma", "period", "slash", "Num_Lock", "Caps_Lock"};
        for (const char* k : letters) {
            c.push_back({k, {}});
            c.push_back({k, {"Shift_L"}});
            c.push_back({k, {"Control_L"}});
            c.push_back({k, {"Alt_L"}});
            c.push_back({k, {"Control_L", "Alt_L"}});
        }
        for (const char* k : fkeys) {
            c.push_back({k, {}});
            c.push_back({k, {"Shift_L"}});
            c.push_back({k, {"Control_L"}});
            c.push_back({k, {"Alt_L"}});
        }
        for (const char* k : navigation) {
            c.push_back({k, {}});
            c.push_back({k, {"Shift_L"}});
            c.push_back({k, {"Control_L"}});
        }
        for (const char* k : keypad) c.push_back({k, {}});
        for (const char* k : others) c.push_back({k, {}});
        c.push_back({"Tab", {"Shift_L"}});
        c.push_back({"Tab", {"Control_L"}});
        c.push_back({"Tab", {"Alt_L"}});
        c.push_back({"2", {"Control_L"}});
        c.push_back({"Alt_L", {}});
        c.push_back({"Control_L", {}});
        c.push_back({"Shift_L", {}});
        return c;
    }();
    return combos;
}

std::string comboName(const KeyCombo& combo) {
    std::string name;
    for (const char* m : combo.modifiers) name += std::string(m) + "+";
    return name + combo.key;
}

class Soak {
public:
    Soak(XSession& session, Display* own, int runSeconds, std::uint64_t seed, bool verbose)
        : x_(session),
          own_(own),
          runSeconds_(runSeconds),
          random_(seed),
          timed_(seed ^ 0x9E3779B97F4A7C15u),
          verbose_(verbose) {
        const char* manager = std::getenv("PIZZADROP_E2E_WINDOW_MANAGER");
        openbox_ = manager && std::string(manager).rfind("openbox", 0) == 0;
    }

    ~Soak() {
        if (other_) XDestroyWindow(own_, other_);
        XSync(own_, False);
    }

    // Runs the program to the end; empty when the soak passed, else why not.
    std::string run(const std::string& workDir);
    void summary(double duration, const std::string& verdict, Monitor* monitor);

private:
    // Helpers that return false have set failure_.
    bool fail(const std::string& why) {
        if (failure_.empty()) failure_ = why;
        return false;
    }
    bool programAlive();
    bool trackWindow(milliseconds timeout = milliseconds(2000));
    bool focusProgram();
    WindowId focused();
    bool makeOtherWindow();

    void note(Kind kind, const std::string& what);
    int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(*draws_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(*draws_); }
    // The draws of what the clock schedules or repeats (the live checks,
    // Alt+Enter, the clicks while the focus is away) come from a stream of
    // their own, so that a seed replays the same actions on a faster or a
    // busier machine.
    class Timed {
    public:
        explicit Timed(Soak& soak) : soak_(soak), saved_(soak.draws_) { soak.draws_ = &soak.timed_; }
        ~Timed() { soak_.draws_ = saved_; }
        Timed(const Timed&) = delete;
        Timed& operator=(const Timed&) = delete;

    private:
        Soak& soak_;
        std::mt19937_64* saved_;
    };
    milliseconds someTime(int fromMs, int toMs) { return milliseconds(fromMs + pick(toMs - fromMs + 1)); }
    Point inside();
    Point outside();
    bool onClient(Point p) const {
        return p.x >= client_.x && p.x < client_.x + client_.width && p.y >= client_.y &&
               p.y < client_.y + client_.height;
    }
    Point anywhere() { return {pick(kScreenWidth), pick(kScreenHeight)}; }
    void move(Point p) { x_.movePointer(p.x, p.y); }

    bool click();
    bool tap();
    bool holdButton();
    bool drag();
    bool otherButton();
    bool wheel();
    bool key();
    bool focusElsewhere();
    bool closeRequest();
    bool altEnter();
    bool wander();
    bool liveCheck();

    // The window manager's side of a point off the client area. openbox's
    // default bindings turn the wheel over the title bar into shading (up)
    // and unshading (down), and over the desktop into the previous and next
    // desktop, either of which takes the window out of sight; the soak
    // expects each, checks it, and brings the window back as a user would.
    enum class Spot { Client, TitleBar, Border, Desktop };
    Spot spotOf(Point p);
    Rect frame();
    bool windowManagersWheel(Spot spot, Point p, int button, int steps);
    bool shaded();
    long wmState();
    long cardinal(unsigned long window, const char* property);
    std::string windowState();

    XSession& x_;
    Display* own_;
    int runSeconds_;
    std::mt19937_64 random_;
    std::mt19937_64 timed_;
    std::mt19937_64* draws_ = &random_;
    bool verbose_;
    // openbox frames the window and binds the wheel over its frame and the
    // desktop; with no window manager nothing does.
    bool openbox_ = false;
    WindowId window_ = 0;
    Rect client_;
    unsigned long other_ = 0;  // the second window; an X window id
    std::string failure_;
    std::array<long, kKinds> counts_{};
    long unmappedKeys_ = 0;
    long rebuilds_ = 0;         // Alt+Enter that gave a new window
    Clock::time_point start_;
    std::optional<Clock::time_point> lastAltEnter_;
    std::deque<std::string> recent_;
};

void Soak::note(Kind kind, const std::string& what) {
    ++counts_[static_cast<std::size_t>(kind)];
    const double t = std::chrono::duration<double>(Clock::now() - start_).count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%8.2f s  ", t);
    std::string line = stamp + std::string(kKindNames[static_cast<std::size_t>(kind)]) + " " + what;
    if (verbose_) say("action %s", line.c_str());
    recent_.push_back(std::move(line));
    if (recent_.size() > static_cast<std::size_t>(kRecentActions)) recent_.pop_front();
}

Point Soak::inside() {
    return {client_.x + pick(client_.width), client_.y + pick(client_.height)};
}

// A point on the screen but off the client area.
Point Soak::outside() {
    for (;;) {
        const Point p = anywhere();
        if (p.x < client_.x || p.x >= client_.x + client_.width || p.y < client_.y ||
            p.y >= client_.y + client_.height)
            return p;
    }
}

// How the program ended, with the signal's name when a signal ended it.
std::string howEnded(Process& program) {
    const std::optional<int> code = program.waitExit(milliseconds(0));
    if (!code) return program.state();
    if (*code > 128 && *code < 128 + 65)
        return "was killed by signal " + std::to_string(*code - 128) + " (" + strsignal(*code - 128) + ")";
    return "exited with code " + std::to_string(*code);
}

bool Soak::programAlive() {
    if (x_.program().running()) return true;
    return fail("the program ended during the soak: it " + howEnded(x_.program()));
}

// Keeps window_ on the program's viewable window; after Alt+Enter it is a
// new one.
bool Soak::trackWindow(milliseconds timeout) {
    std::vector<WindowId> found;
    waitUntil(
        [&] {
            found = x_.windowsNamed(kCaption, true);
            return !found.empty();
        },
        timeout);
    if (found.empty()) {
        if (!programAlive()) return false;
        return fail("no viewable window named " + std::string(kCaption) + " for " +
                    std::to_string(timeout.count()) + " ms; the program still runs; " + windowState());
    }
    if (std::find(found.begin(), found.end(), window_) == found.end()) window_ = found.front();
    const std::optional<Rect> area = x_.clientRect(window_);
    if (!area) return fail("the window vanished while being looked at");
    client_ = *area;
    return true;
}

WindowId Soak::focused() {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(own_, &focus, &revert);
    return focus;
}

bool Soak::focusProgram() {
    if (!trackWindow()) return false;
    if (focused() != window_) x_.focus(window_);
    return true;
}

bool Soak::makeOtherWindow() {
    const int screen = DefaultScreen(own_);
    other_ = XCreateSimpleWindow(own_, RootWindow(own_, screen), 0, 0, 200, 150, 0, BlackPixel(own_, screen),
                                 WhitePixel(own_, screen));
    if (!other_) return fail("cannot create the second window");
    XStoreName(own_, other_, kOtherCaption);
    XSync(own_, False);
    return true;
}

bool Soak::click() {
    // A burst of clicks at random places keeps pizzas falling: each one is a
    // poll with no button and then a poll with the button down.
    const int n = 1 + pick(30);
    for (int i = 0; i < n; ++i) {
        const Point p = inside();
        move(p);
        sleepFor(i == 0 ? 2 * kGap : kGap);
        x_.pressButton(1);
        sleepFor(kHold);
        x_.releaseButton(1);
        note(kClick, text("(%d, %d)", p.x - client_.x, p.y - client_.y));
    }
    return true;
}

bool Soak::tap() {
    move(inside());
    sleepFor(kGap);
    const int button = 1 + pick(3);
    x_.pressButton(button);
    x_.releaseButton(button);
    note(kTap, "button " + std::to_string(button));
    return true;
}

bool Soak::holdButton() {
    move(inside());
    sleepFor(2 * kGap);
    x_.pressButton(1);
    const milliseconds held = someTime(100, 1200);
    std::string what = "left " + std::to_string(held.count()) + " ms";
    if (chance(0.5)) {
        sleepFor(held / 2);
        const int second = 2 + pick(2);
        x_.pressButton(second);
        sleepFor(held / 2);
        x_.releaseButton(second);
        what += ", button " + std::to_string(second) + " pressed on top";
    } else {
        sleepFor(held);
    }
    x_.releaseButton(1);
    note(kHoldButton, what);
    return true;
}

bool Soak::drag() {
    const Point from = inside();
    move(from);
    sleepFor(2 * kGap);
    const int button = chance(0.8) ? 1 : 2 + pick(2);
    x_.pressButton(button);
    // A few legs, some of them out of the window, each in small steps as a
    // hand would move; the release lands inside or out.
    Point at = from;
    const int legs = 1 + pick(4);
    bool wentOut = false;
    for (int leg = 0; leg < legs; ++leg) {
        const bool out = chance(0.4);
        wentOut = wentOut || out;
        const Point to = out ? outside() : inside();
        const int steps = 5 + pick(20);
        for (int s = 1; s <= steps; ++s) {
            move({at.x + (to.x - at.x) * s / steps, at.y + (to.y - at.y) * s / steps});
            sleepFor(milliseconds(8 + pick(12)));
        }
        at = to;
    }
    const bool releasedOutside = !(at.x >= client_.x && at.x < client_.x + client_.width && at.y >= client_.y &&
                                   at.y < client_.y + client_.height);
    x_.releaseButton(button);
    note(kDrag, "button " + std::to_string(button) + ", " + std::to_string(legs) + " legs" +
                    (wentOut ? ", out of the window" : "") + (releasedOutside ? ", released outside" : ""));
    return true;
}

bool Soak::otherButton() {
    static constexpr int buttons[] = {3, 2, 8, 9};
    const int button = buttons[pick(4)];
    const Point p = chance(0.85) ? inside() : outside();
    move(p);
    sleepFor(kGap);
    x_.pressButton(button);
    sleepFor(someTime(40, 150));
    x_.releaseButton(button);
    note(kOtherButton, "button " + std::to_string(button));
    return true;
}

bool Soak::wheel() {
    // 4 and 5 turn the wheel, 6 and 7 the horizontal one.
    const int button = chance(0.85) ? 4 + pick(2) : 6 + pick(2);
    const int steps = 1 + pick(8);
    const Point p = chance(0.85) ? inside() : outside();
    const Spot spot = spotOf(p);
    move(p);
    for (int i = 0; i < steps; ++i) {
        x_.pressButton(button);
        x_.releaseButton(button);
        sleepFor(milliseconds(pick(30)));
    }
    static constexpr const char* spotNames[] = {"", " over the title bar", " over the frame", " over the desktop"};
    note(kWheel, "button " + std::to_string(button) + " x" + std::to_string(steps) +
                     spotNames[static_cast<int>(spot)] + text(" at (%d, %d)", p.x, p.y));
    return spot == Spot::Client || windowManagersWheel(spot, p, button, steps);
}

// Where a point lies: on the client area, on the window manager's frame
// around it (its title bar is the strip above the client area), or on the
// desktop beyond.
Soak::Spot Soak::spotOf(Point p) {
    if (onClient(p)) return Spot::Client;
    const Rect f = frame();
    if (p.x < f.x || p.x >= f.x + f.width || p.y < f.y || p.y >= f.y + f.height) return Spot::Desktop;
    return p.y < client_.y ? Spot::TitleBar : Spot::Border;
}

// The window manager's frame around the window, border included; the
// client area itself when nothing frames it.
Rect Soak::frame() {
    ::Window at = window_;
    for (;;) {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(own_, at, &root, &parent, &children, &count)) return client_;
        if (children) XFree(children);
        if (parent == root || parent == 0) break;
        at = parent;
    }
    XWindowAttributes a{};
    if (!XGetWindowAttributes(own_, at, &a)) return client_;
    return {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
}

// A CARDINAL property's first value, or -1 when the window has none.
long Soak::cardinal(unsigned long window, const char* property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(own_, window, XInternAtom(own_, property, False), 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        value = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return value;
}

// ICCCM's WM_STATE as the window manager set it: 1 normal, 3 iconic (out of
// sight: minimised, shaded or on another desktop), 0 withdrawn; -1 none.
long Soak::wmState() {
    const Atom state = XInternAtom(own_, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(own_, window_, state, 0, 2, False, state, &type, &format, &count, &after, &data) ==
            Success &&
        data && count >= 1 && format == 32)
        value = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return value;
}

bool Soak::shaded() {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    const Atom shade = XInternAtom(own_, "_NET_WM_STATE_SHADED", False);
    if (XGetWindowProperty(own_, window_, XInternAtom(own_, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        found = std::find(atoms, atoms + count, shade) != atoms + count;
    }
    if (data) XFree(data);
    return found;
}

// The window as the X server and the window manager report it, for the
// notes and the failure's trail.
std::string Soak::windowState() {
    XWindowAttributes a{};
    std::string map = "gone";
    if (XGetWindowAttributes(own_, window_, &a))
        map = a.map_state == IsViewable ? "viewable" : a.map_state == IsUnviewable ? "unviewable" : "unmapped";
    std::string net;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(own_, window_, XInternAtom(own_, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(own_, atoms[i]);
            if (!name) continue;
            std::string n = name;
            XFree(name);
            if (n.rfind("_NET_WM_STATE_", 0) == 0) n.erase(0, 14);
            net += (net.empty() ? "" : " ") + n;
        }
    }
    if (data) XFree(data);
    const long state = wmState();
    const char* stateName = state == 1 ? "Normal" : state == 3 ? "Iconic" : state == 0 ? "Withdrawn" : "none";
    const ::Window root = DefaultRootWindow(own_);
    return text("window %lu %s, WM_STATE %s, _NET_WM_STATE [%s], on desktop %ld of %ld, desktop %ld shown", window_,
                map.c_str(), stateName, net.c_str(), cardinal(window_, "_NET_WM_DESKTOP"),
                cardinal(root, "_NET_NUMBER_OF_DESKTOPS"), cardinal(root, "_NET_CURRENT_DESKTOP"));
}

// What openbox's default bindings do with the wheel off the client area,
// expected and checked; whatever took the window out of sight is undone
// the way a user would undo it. Back from another desktop, the program must
// answer a click at once; shaded, the window stays mapped and the next live
// check finds whether it answers. The horizontal wheel and the frame's sides
// are bound to nothing.
bool Soak::windowManagersWheel(Spot spot, Point p, int button, int steps) {
    if (!openbox_ || button > 5 || spot == Spot::Border) return true;
    const bool up = button == 4;
    if (spot == Spot::TitleBar) {
        if (!up) {
            // Down unshades a shaded window; this one was not.
            if (holdsFor([&] { return !shaded(); }, milliseconds(300))) return true;
            return fail("a turn down over the title bar shaded the window: " + windowState());
        }
        if (!waitUntil([&] { return shaded() && wmState() == 3; }, kWindowManagerTimeout))
            return fail("a turn up over the title bar did not shade the window: " + windowState());
        note(kWheel, "shaded: " + windowState());
        // Out of sight, the program runs on; a turn down brings it back.
        if (!holdsFor([&] { return x_.program().running(); }, milliseconds(500))) return programAlive();
        move(p);
        x_.pressButton(5);
        x_.releaseButton(5);
        if (!waitUntil([&] { return !shaded() && wmState() == 1 && x_.viewable(window_); }, kWindowManagerTimeout))
            return fail("a turn down over the title bar did not bring the shaded window back: " + windowState());
        note(kWheel, "button 5 x1 over the title bar: unshaded, " + windowState());
        return true;
    }
    // Over the desktop each turn goes to the previous (up) or the next
    // desktop, round the ends.
    const ::Window root = DefaultRootWindow(own_);
    const long desktops = cardinal(root, "_NET_NUMBER_OF_DESKTOPS");
    const long home = cardinal(window_, "_NET_WM_DESKTOP");
    if (desktops < 1 || home < 0) return fail("openbox reports no desktops: " + windowState());
    const long there = ((home + (up ? -steps : steps)) % desktops + desktops) % desktops;
    // openbox takes the turns one by one, and a way round may pass the
    // desktop it ends on: the desktop must stay shown for a moment.
    const auto settlesOn = [&](long desktop) {
        return waitUntil(
            [&] {
                return holdsFor([&] { return cardinal(root, "_NET_CURRENT_DESKTOP") == desktop; },
                                milliseconds(300));
            },
            kWindowManagerTimeout);
    };
    if (!settlesOn(there))
        return fail(text("%d turns %s over the desktop did not show desktop %ld: ", steps, up ? "up" : "down", there) +
                    windowState());
    if (there == home) return true;
    if (!waitUntil([&] { return !x_.viewable(window_) && wmState() == 3; }, kWindowManagerTimeout))
        return fail(text("the window stayed in sight on desktop %ld: ", there) + windowState());
    note(kWheel, "on another desktop: " + windowState());
    if (!holdsFor([&] { return x_.program().running(); }, milliseconds(500))) return programAlive();
    // The same turns the other way bring its desktop back.
    move(p);
    for (int i = 0; i < steps; ++i) {
        x_.pressButton(up ? 5 : 4);
        x_.releaseButton(up ? 5 : 4);
    }
    if (!settlesOn(home) ||
        !waitUntil([&] { return x_.viewable(window_) && wmState() == 1; }, kWindowManagerTimeout))
        return fail(text("the window did not come back with desktop %ld: ", home) + windowState());
    note(kWheel, text("button %d x%d over the desktop: back, ", up ? 5 : 4, steps) + windowState());
    if (!holdsFor([&] { return x_.viewable(window_); }, milliseconds(300)))
        return fail("the window went out of sight again after its desktop came back: " + windowState());
    return liveCheck();
}

bool Soak::key() {
    const auto& combos = keyCombos();
    const KeyCombo& combo = combos[static_cast<std::size_t>(pick(static_cast<int>(combos.size())))];
    // Mostly a tap; now and then held past the server's auto-repeat delay.
    const bool long_ = chance(0.05) && combo.modifiers.empty();
    bool known = true;
    if (long_) {
        known = x_.pressKey(combo.key);
        sleepFor(someTime(700, 1200));
        x_.releaseKey(combo.key);
    } else {
        for (const char* m : combo.modifiers) known = x_.pressKey(m) && known;
        known = x_.tapKey(combo.key) && known;
        for (auto m = combo.modifiers.rbegin(); m != combo.modifiers.rend(); ++m) known = x_.releaseKey(*m) && known;
    }
    if (!known) ++unmappedKeys_;
    note(kKey, comboName(combo) + (long_ ? " held" : "") + (known ? "" : " (not in the keymap)"));
    return true;
}

bool Soak::focusElsewhere() {
    // Another client's window, here or over part of the program's window,
    // takes the focus as a window manager would give it; clicks on the
    // program meanwhile drop nothing. Then the focus comes back and the
    // second window goes, which uncovers the program's.
    const bool cover = chance(0.5);
    const Point at = cover ? Point{client_.x - 100 + pick(client_.width), client_.y - 75 + pick(client_.height)}
                           : Point{pick(200), pick(200)};
    XMoveWindow(own_, other_, at.x, at.y);
    XMapRaised(own_, other_);
    XSync(own_, False);
    if (!waitUntil([&] { return x_.viewable(other_); }, milliseconds(2000)))
        return fail("the second window never became viewable");
    x_.focus(other_);
    int clicks = 0;
    const auto away = someTime(200, 2000);
    const auto until = Clock::now() + away;
    {
        const Timed timed(*this);
        while (Clock::now() < until) {
            if (chance(0.5)) {
                move(inside());
                sleepFor(kGap);
                x_.pressButton(1);
                sleepFor(kHold);
                x_.releaseButton(1);
                ++clicks;
            } else {
                sleepFor(milliseconds(50));
            }
        }
    }
    // Sometimes the button is still down when the focus comes back.
    const bool heldAcross = chance(0.2);
    if (heldAcross) {
        move(inside());
        x_.pressButton(1);
    }
    x_.focus(window_);
    if (heldAcross) x_.releaseButton(1);
    XUnmapWindow(own_, other_);
    XSync(own_, False);
    note(kFocus, std::to_string(away.count()) + " ms away" + (cover ? ", covering the window" : "") + ", " +
                     std::to_string(clicks) + " clicks meanwhile" + (heldAcross ? ", button held across" : ""));
    return true;
}

bool Soak::closeRequest() {
    x_.sendCloseRequest(window_);
    note(kClose, "window " + std::to_string(window_));
    // The close box must leave the window open and the program running.
    if (holdsFor([&] { return x_.program().running() && x_.viewable(window_); }, milliseconds(300))) return true;
    if (!programAlive()) return false;
    return fail("the window went away after a close request (WM_DELETE_WINDOW)");
}

bool Soak::altEnter() {
    if (!focusProgram()) return false;
    const WindowId before = window_;
    x_.tapKey("Return", {"Alt_L"});
    lastAltEnter_ = Clock::now();
    // The server offers no 415-pixel-wide mode, so full screen fails and the
    // window comes back windowed: a new window, found by its name.
    WindowId after = 0;
    waitUntil(
        [&] {
            for (const WindowId w : x_.windowsNamed(kCaption, true))
                if (w != before) after = w;
            return after != 0 || !x_.program().running();
        },
        kRebuildTimeout);
    if (!programAlive()) return false;
    if (after != 0) {
        ++rebuilds_;
        window_ = after;
    }
    if (!trackWindow()) return false;
    note(kAltEnter, (after ? text("window %lu -> %lu", before, after) : text("window %lu kept (no rebuild seen)", before)) +
                        text(", client area %dx%d at (%d, %d)", client_.width, client_.height, client_.x, client_.y));
    x_.focus(window_);
    return true;
}

bool Soak::wander() {
    const int legs = 1 + pick(5);
    for (int i = 0; i < legs; ++i) {
        move(chance(0.6) ? inside() : outside());
        sleepFor(someTime(10, 120));
    }
    note(kWander, std::to_string(legs) + " moves");
    return true;
}

// The window exists, and a click on it changes its pixels under the click
// within the timeout: a pizza appears there. The time is counted from the
// press, so a healthy program answers within the hold.
bool Soak::liveCheck() {
    const Timed timed(*this);
    if (!focusProgram()) return false;
    const std::vector<WindowId> all = x_.windowsNamed(kCaption, true);
    if (all.size() > 1) {
        // A rebuild may still be under way; an old window that stays is not.
        sleepFor(milliseconds(2000));
        if (x_.windowsNamed(kCaption, true).size() > 1)
            return fail(std::to_string(all.size()) + " viewable windows named " + kCaption + " at once");
    }
    XRaiseWindow(own_, window_);
    XSync(own_, False);
    const Point p = inside();
    // The new pizza's box, cut to the client area.
    const int left = std::max(client_.x, p.x - kPizzaWidth / 2);
    const int top = std::max(client_.y, p.y - kPizzaHeight / 2);
    const Rect area{left, top, std::min(client_.x + client_.width, p.x + kPizzaWidth / 2) - left,
                    std::min(client_.y + client_.height, p.y + kPizzaHeight / 2) - top};
    move(p);
    sleepFor(2 * kGap);
    const std::vector<std::uint32_t> before = x_.readPixels(area);
    if (before.empty()) return fail("cannot read the window's pixels");
    const auto clicked = Clock::now();
    x_.pressButton(1);
    sleepFor(kHold);
    x_.releaseButton(1);
    const bool changed = waitUntil([&] { return x_.readPixels(area) != before; }, kLiveTimeout);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - clicked);
    note(kLiveCheck, std::string(changed ? "ok" : "NO CHANGE") + " after " + std::to_string(took.count()) +
                         " ms at (" + std::to_string(p.x - client_.x) + ", " + std::to_string(p.y - client_.y) + ")");
    if (changed) return true;
    if (!programAlive()) return false;
    return fail("the window stopped updating: a click at (" + std::to_string(p.x - client_.x) + ", " +
                std::to_string(p.y - client_.y) + ") changed no pixel around it within " +
                std::to_string(kLiveTimeout.count()) + " ms");
}

std::string Soak::run(const std::string& workDir) {
    x_.launch(programUnderTest(), workDir);
    // What the launcher takes first (Wine starts its server afresh) is
    // allowed on top.
    window_ = x_.findWindow(kCaption, kPatience + launchAllowance());
    if (window_ == 0) fail("no window named " + std::string(kCaption) + " appeared; the program " + x_.program().state());
    if (!failure_.empty() || !trackWindow() || !makeOtherWindow() || !focusProgram()) {
        summary(0, "soak: FAILED: " + failure_, nullptr);
        return failure_;
    }
    say("soak: display %s, program pid %d, window %lu, client area %dx%d at (%d, %d)", x_.displayName().c_str(),
        static_cast<int>(x_.program().pid()), window_, client_.width, client_.height, client_.x, client_.y);

    Monitor monitor(x_.program().pid(), runSeconds_);
    if (kJudgeRss) {
        say("soak: warm-up %d s, then RSS may grow by at most %ld kB", monitor.warmUpSeconds(), kRssSlackKb);
    } else {
        say("soak: built with AddressSanitizer: RSS growth is shown, not judged; leaks fail the exit at the end");
    }
    start_ = Clock::now();
    monitor.start();
    const auto end = start_ + seconds(runSeconds_);
    auto nextLive = start_ + kLiveEvery;
    int liveOk = 0;
    const int totalWeight = [] {
        int sum = 0;
        for (const int w : kWeights) sum += w;
        return sum;
    }();

    while (Clock::now() < end && failure_.empty()) {
        if (monitor.failure()) {
            failure_ = *monitor.failure();
            break;
        }
        if (!programAlive()) break;
        const auto now = Clock::now();
        if (now >= nextLive) {
            if (!liveCheck()) break;
            ++liveOk;
            monitor.liveStatus("ok #" + std::to_string(liveOk));
            nextLive = Clock::now() + kLiveEvery;
            continue;
        }
        // Alt+Enter: rarely, spaced out, and at least once by the middle.
        const bool spaced = now >= lastAltEnter_.value_or(start_) + kAltEnterSpacing;
        bool altEnterDrawn = false;
        if (spaced) {
            const Timed timed(*this);
            altEnterDrawn = chance(0.03);
        }
        const bool altEnterDue = altEnterDrawn || (!lastAltEnter_ && now >= start_ + seconds(runSeconds_ / 2));
        if (altEnterDue && now + kRebuildTimeout < end) {
            if (!altEnter()) break;
            continue;
        }
        int roll = pick(totalWeight);
        int kind = 0;
        while (roll >= kWeights[static_cast<std::size_t>(kind)]) roll -= kWeights[static_cast<std::size_t>(kind++)];
        // Every action but the focus change expects the program to have the
        // focus; a rebuilt window may not have it yet.
        if (kind != kFocus && kind != kWander && !focusProgram()) break;
        bool ok = true;
        switch (kind) {
            case kClick: ok = click(); break;
            case kTap: ok = tap(); break;
            case kHoldButton: ok = holdButton(); break;
            case kDrag: ok = drag(); break;
            case kOtherButton: ok = otherButton(); break;
            case kWheel: ok = wheel(); break;
            case kKey: ok = key(); break;
            case kFocus: ok = focusElsewhere(); break;
            case kClose: ok = closeRequest(); break;
            case kWander: ok = wander(); break;
            default: break;
        }
        if (!ok) break;
    }
    if (failure_.empty() && monitor.failure()) failure_ = *monitor.failure();
    if (failure_.empty() && monitor.gone()) programAlive();
    const double duration = std::chrono::duration<double>(Clock::now() - start_).count();
    monitor.stop();

    if (failure_.empty()) {
        // The end: Escape, and a clean exit with code 0.
        for (const int b : {1, 2, 3, 8, 9}) x_.releaseButton(b);
        if (focusProgram()) {
            x_.tapKey("Escape");
            const std::optional<int> code = x_.program().waitExit(kExitTimeout);
            if (!code) {
                fail("still running " + std::to_string(kExitTimeout.count()) + " ms after Escape");
            } else if (*code != 0) {
                fail("after Escape the program " + howEnded(x_.program()) + ", not with code 0");
            }
        }
    }
    summary(duration, failure_.empty() ? "soak: passed" : "soak: FAILED: " + failure_, &monitor);
    return failure_;
}

void Soak::summary(double duration, const std::string& verdict, Monitor* monitor) {
    const std::string err = x_.program().standardError();
    if (!err.empty()) {
        say("soak: the program's standard error (%zu bytes):", err.size());
        say("%s", err.substr(0, 8000).c_str());
    }
    if (!failure_.empty()) {
        if (window_) say("soak: at the end, %s", windowState().c_str());
        const std::string shot = x_.saveScreenForTrail("soak");
        if (!shot.empty()) say("soak: the X display as the failure left it: %s", shot.c_str());
        say("soak: the last actions before the failure:");
        for (const std::string& line : recent_) say("  %s", line.c_str());
    }
    std::string actions;
    long total = 0;
    for (std::size_t k = 0; k < kKinds; ++k) {
        actions += (k ? ", " : "") + std::string(kKindNames[k]) + " " + std::to_string(counts_[k]);
        total += counts_[k];
    }
    const Monitor::Figures f = monitor ? monitor->figures() : Monitor::Figures{};
    say("soak: %ld unmapped keys, %ld window rebuilds, %d samples, peak RSS after warm-up %ld kB, peak CPU %.0f %%",
        unmappedKeys_, rebuilds_, f.samples, f.peakAfterWarmUpKb, f.peakCpu);
    say("summary: %.0f s; %ld actions (%s); RSS start %ld kB, baseline %ld kB, end %ld kB; CPU %.1f %% average; %s",
        duration, total, actions.c_str(), f.startKb, f.baselineKb, f.endKb, f.averageCpu, verdict.c_str());
}

// Copies the repo's pictures into the program's working directory.
bool copyPictures(const std::string& to, std::string& why) {
    namespace fs = std::filesystem;
    std::error_code error;
    int copied = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(kDataDir, error)) {
        if (entry.path().extension() != ".bmp") continue;
        fs::copy_file(entry.path(), fs::path(to) / entry.path().filename(), error);
        if (error) {
            why = "cannot copy " + entry.path().string() + ": " + error.message();
            return false;
        }
        ++copied;
    }
    if (error || copied == 0) {
        why = std::string("no pictures in ") + kDataDir;
        return false;
    }
    return true;
}

int usage(const char* name) {
    std::fprintf(stderr, "usage: %s [--seconds N] [--seed S] [--verbose]\n", name);
    return 2;
}

int soakMain(int argc, char** argv) {
    int runSeconds = kDefaultSeconds;
    std::uint64_t seed = std::random_device{}() ^ static_cast<std::uint64_t>(
                                                      Clock::now().time_since_epoch().count());
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--verbose") {
            verbose = true;
        } else if ((arg == "--seconds" || arg == "--seed") && i + 1 < argc) {
            char* rest = nullptr;
            const unsigned long long value = std::strtoull(argv[++i], &rest, 10);
            if (!rest || *rest != '\0') return usage(argv[0]);
            if (arg == "--seed") {
                seed = value;
            } else {
                if (value < 1 || value > 24 * 3600) return usage(argv[0]);
                runSeconds = static_cast<int>(value);
            }
        } else {
            return usage(argv[0]);
        }
    }
    say("soak: %d s, seed %llu (rerun the same actions with --seed %llu)", runSeconds,
        static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));

    XSession session(kScreenWidth, kScreenHeight);
    auto failed = [](const std::string& why) {
        say("summary: 0 s; soak: FAILED: %s", why.c_str());
        return 1;
    };
    if (!session.ready()) return failed(session.why());
    TempDir workDir;
    if (workDir.path().empty()) return failed("no working directory");
    std::string why;
    if (!copyPictures(workDir.path(), why)) return failed(why);
    Display* own = XOpenDisplay(session.displayName().c_str());
    if (!own) return failed("cannot open a second connection to " + session.displayName());
    int result = 0;
    {
        Soak soak(session, own, runSeconds, seed, verbose);
        result = soak.run(workDir.path()).empty() ? 0 : 1;
    }
    XCloseDisplay(own);
    return result;
}

}  // namespace
}  // namespace pizzadrop::e2e

int main(int argc, char** argv) { return pizzadrop::e2e::soakMain(argc, argv); }
