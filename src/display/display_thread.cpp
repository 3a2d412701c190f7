// The desktop's display thread: it owns the window, presents the Screen every
// 10 ms and handles every window event, the same on every desktop platform.
// The window itself is the back-end's (platform_window.h), the first of the
// platform's list whose window opens. A window system
// may tie a window to the thread that made it (X11 through SDL, user32), so
// the back-end is called from this thread alone, and every call that can
// bring the window's events runs under the Screen lock.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "display/display_thread.h"
#include "display/platform_window.h"
#include "display/scale.h"
#include "timing/timing.h"

namespace pizzadrop::display {
namespace {

constexpr int kPassIntervalMs = 10;
// Full-screen heights tried after the Screen's own, each with 32 then 24 bits.
constexpr int kFullScreenHeights[] = {240, 480, 600, 768, 1024};
constexpr char kNoWindow[] = "no usable window";

enum class Start { Pending, Ready, Failed };

// Handshake between openScreen and the display thread it starts.
std::mutex startMutex;
std::condition_variable startChanged;
Start start = Start::Pending;
std::string startError;

std::thread displayThread;
std::atomic<bool> running{false};

// Set before the thread starts, constant while it runs.
Screen* screen = nullptr;
std::string title;
int refreshRate = 0;

// The display thread's own: the back-end that started, and the window's state.
const WindowBackend* backend = nullptr;
bool fullScreen = false;
bool focused = true;
bool minimised = false;
Point rememberedPosition;
// Device pixels a Screen pixel spans in the windowed window, as the rule
// last made it from the back-end's desktopScale(); whether the first window
// has been built, so that a new factor changes it; and, while a window is
// being opened or rescaled, a change of the desktop that came meanwhile, to
// be applied once that is done.
int scale = 1;
bool windowBuilt = false;
bool windowChanging = false;
std::optional<std::optional<Point>> changeMeanwhile;
bool screenSaverWasEnabled = true;  // as the desktop had it before the window

void finishStart(Start result, const std::string& error = {}) {
    const std::lock_guard hold(startMutex);
    start = result;
    startError = error;
    startChanged.notify_all();
}

int floorHalf(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

// The frame's corner that keeps the window's centre where it was when its
// client area goes from `from` to `to` device pixels a Screen pixel: the
// frame's borders stay as they were, so the corner moves by half the change.
Point centredAgain(Point corner, int from, int to) {
    return {floorHalf(2 * corner.x + screen->width * (from - to)),
            floorHalf(2 * corner.y + screen->height * (from - to))};
}

// Exactly the Screen's width, its height or the next larger of the listed
// ones, 32 bits before 24, at the requested refresh rate (0: any).
std::optional<DisplayMode> findFullScreenMode(const std::vector<DisplayMode>& modes) {
    std::vector<int> heights{screen->height};
    for (const int h : kFullScreenHeights)
        if (h > screen->height) heights.push_back(h);
    for (const int height : heights) {
        for (const int bits : {32, 24}) {
            for (const DisplayMode& mode : modes) {
                if (mode.width == screen->width && mode.height == height && mode.bits == bits &&
                    (refreshRate == 0 || mode.refreshRate == refreshRate))
                    return mode;
            }
        }
    }
    return std::nullopt;
}

bool openWindow() {
    if (!fullScreen) return backend->openWindowed(rememberedPosition);
    const std::optional<DisplayMode> mode = findFullScreenMode(backend->displayModes());
    return mode && backend->openFullScreen(*mode, refreshRate != 0);
}

void activationFollows() {
    activationChanged(*screen, focused && !minimised);  // the next pass redraws the whole window
    backend->releaseMouseButtons();
}

// Tears the window down, standing with its frame's corner at the point
// given (in full screen: where it stood before), and opens it again: the
// other way (windowed or full screen) when asked, and windowed at the factor
// given with its frame's corner at newCorner. When that fails, back the way
// it was. Either way the window shows the whole Screen afresh.
void rebuildWindow(bool otherWay, Point corner, int newScale, Point newCorner) {
    const int oldScale = scale;
    rememberedPosition = newCorner;
    scale = newScale;
    backend->destroyWindow();
    if (otherWay) fullScreen = !fullScreen;
    if (!openWindow()) {
        backend->destroyWindow();
        if (otherWay) fullScreen = !fullScreen;
        scale = oldScale;
        rememberedPosition = corner;
        openWindow();
    }
    focused = true;
    minimised = false;
    setWindowActive(true);
    markAllLines(*screen);
}

// The desktop as the back-end reports it now, through the rule: the windowed
// window's factor, and its new place, centred where it was unless the window
// system dictates the corner. In place where the back-end can rescale its
// window, else rebuilt; at the old factor where the new one cannot be had.
void applyDesktopScale(std::optional<Point> dictatedCorner) {
    const int newScale = scaleFactorFor(backend->desktopScale());
    if (!windowBuilt) {
        scale = newScale;  // the first window opens at it
        return;
    }
    if (newScale == scale && !dictatedCorner) return;
    if (fullScreen) {
        // A Screen pixel is one device pixel there; the windowed window
        // comes back at the new factor.
        rememberedPosition = dictatedCorner ? *dictatedCorner : centredAgain(rememberedPosition, scale, newScale);
        scale = newScale;
        return;
    }
    const Point corner = backend->framePosition();
    const Point newCorner = dictatedCorner ? *dictatedCorner : centredAgain(corner, scale, newScale);
    const int oldScale = scale;
    scale = newScale;
    if (backend->rescaleWindowed && backend->rescaleWindowed(newCorner)) {
        markAllLines(*screen);
        return;
    }
    scale = oldScale;
    rebuildWindow(false, corner, newScale, newCorner);
}

// Opening or rescaling the window may bring the window system's word of a
// new scale (a window that lands on a monitor of another DPI): it waits until
// the window is there, and then the rule runs once more.
template <typename Change>
void changeWindow(Change change) {
    windowChanging = true;
    change();
    if (const auto meanwhile = std::exchange(changeMeanwhile, std::nullopt)) applyDesktopScale(*meanwhile);
    changeMeanwhile.reset();
    windowChanging = false;
}

void switchFullScreen() {
    const Point corner = fullScreen ? rememberedPosition : backend->framePosition();
    changeWindow([&] { rebuildWindow(true, corner, scale, corner); });
}

// The lock is held for the whole pass, events included, so that a frame is
// never shown half drawn. A platform that runs a caption drag or an open
// window menu inside one event keeps it until the user lets go.
void presentationPass() {
    const std::lock_guard hold(screenLock());
    if ((!fullScreen || windowActive()) && !passSkips(*screen) && backend->presentLines())
        passPresented(*screen);
    backend->handleMessages();
    passEnded();
}

// One back-end's try: its window system started, the screen saver off, the
// first window's factor from the desktop where it will open, and that
// window. The frame's corner, not the client area's, lands where the Screen
// at that factor would be centred on the primary display. False, with the
// reason, and everything given back, when the back-end cannot start or its
// window cannot open.
bool openWith(const WindowBackend& candidate, bool startFullScreen, std::string& error) {
    if (!candidate.start(*screen, title, error)) return false;
    backend = &candidate;
    screenSaverWasEnabled = backend->screenSaverEnabled();
    backend->setScreenSaverEnabled(false);
    scale = scaleFactorFor(backend->desktopScale());
    const Area desktop = backend->desktopArea();
    rememberedPosition = {desktop.x + floorHalf(desktop.width - screen->width * scale),
                          desktop.y + floorHalf(desktop.height - screen->height * scale)};
    fullScreen = startFullScreen;

    bool opened = false;
    {
        const std::lock_guard hold(screenLock());
        backend->beginInput();
        focused = true;
        minimised = false;
        changeWindow([&] {
            opened = openWindow();
            if (!opened) return;
            // Whatever the window's first events said, it starts active.
            focused = true;
            minimised = false;
            setWindowActive(true);
            windowBuilt = true;
        });
        if (!opened) {
            error = backend->openError();
            backend->destroyWindow();
            backend->endInput();
        }
    }
    if (opened) return true;
    backend->setScreenSaverEnabled(screenSaverWasEnabled);
    backend->finish();
    backend = nullptr;
    if (error.empty()) error = kNoWindow;
    return false;
}

void displayMain(bool startFullScreen) {
    // The first back-end whose window opens; with none, each one's reason.
    std::string reasons;
    backend = nullptr;
    for (const WindowBackend* candidate : windowBackends()) {
        scale = 1;  // until the back-end says otherwise
        windowBuilt = false;
        windowChanging = false;
        changeMeanwhile.reset();
        std::string error;
        if (openWith(*candidate, startFullScreen, error)) break;
        reasons += (reasons.empty() ? "" : "; ") + std::string(candidate->name) + ": " + error;
    }
    if (!backend) {
        finishStart(Start::Failed, reasons);
        return;
    }
    finishStart(Start::Ready);

    while (running.load()) {
        pause(kPassIntervalMs);
        presentationPass();
    }

    {
        const std::lock_guard hold(screenLock());
        setWindowActive(false);
        windowBuilt = false;
        backend->endInput();
        backend->destroyWindow();
    }
    backend->setScreenSaverEnabled(screenSaverWasEnabled);
    backend->finish();
}

}  // namespace

void windowFocusChanged(bool nowFocused) {
    focused = nowFocused;
    activationFollows();
}

void windowMinimisedChanged(bool nowMinimised) {
    minimised = nowMinimised;
    activationFollows();
}

void windowActivationChanged(bool nowFocused, bool nowMinimised) {
    focused = nowFocused;
    minimised = nowMinimised;
    activationFollows();
}

bool windowMinimised() { return minimised; }

void screenLineToPixels(const Screen& from, int y, std::uint32_t* target, int columns) {
    const std::uint8_t* source = from.pixels.data() + static_cast<std::size_t>(y) * from.pitch;
    switch (from.bytesPerPixel) {
        case 4:
            std::memcpy(target, source, static_cast<std::size_t>(columns) * 4);
            break;
        case 2:
            for (int x = 0; x < columns; ++x) {
                const unsigned p = static_cast<unsigned>(source[2 * x] | source[2 * x + 1] << 8);
                const bool five = from.depth == 15;
                const unsigned r = five ? (p >> 10 & 31) * 255 / 31 : (p >> 11 & 31) * 255 / 31;
                const unsigned g = five ? (p >> 5 & 31) * 255 / 31 : (p >> 5 & 63) * 255 / 63;
                const unsigned b = (p & 31) * 255 / 31;
                target[x] = 0xFF000000u | r << 16 | g << 8 | b;
            }
            break;
        default:
            // Palette pixels show through the Screen's colour table (0x00BBGGRR).
            for (int x = 0; x < columns; ++x) {
                const std::uint32_t e = from.palette[source[x] & from.colourMask];
                target[x] = 0xFF000000u | (e & 0xFF) << 16 | (e & 0xFF00) | (e >> 16 & 0xFF);
            }
            break;
    }
}

bool windowFullScreen() { return fullScreen; }

int windowScale() { return scale; }

int scaleFactorFor(const DesktopScale& desktop) {
    return scaleFactor(desktop.scale, {screen->width, screen->height}, desktop.frameBorders, desktop.workArea);
}

void desktopScaleChanged(std::optional<Point> dictatedCorner) {
    if (windowChanging) {
        changeMeanwhile = dictatedCorner;
        return;
    }
    changeWindow([&] { applyDesktopScale(dictatedCorner); });
}

bool switchFullScreenIfActive() {
    if (!windowActive()) return false;
    switchFullScreen();
    return true;
}

bool startDisplayThread(Screen& target, const std::string& caption, bool startFullScreen, int rate,
                        std::string& error) {
    screen = &target;
    title = caption;
    refreshRate = rate;
    start = Start::Pending;
    running = true;
    displayThread = std::thread(displayMain, startFullScreen);
    std::unique_lock wait(startMutex);
    startChanged.wait(wait, [] { return start != Start::Pending; });
    if (start == Start::Ready) return true;
    error = startError;
    wait.unlock();
    running = false;
    displayThread.join();
    return false;
}

// The thread's passes come every interval, asked for or not.
void screenReleased() {}

void stopDisplayThread() {
    if (!displayThread.joinable()) return;
    running = false;
    displayThread.join();
}

}  // namespace pizzadrop::display
