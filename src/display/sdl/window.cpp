// The display thread: it initialises SDL's video, owns the window, presents
// the Screen every 10 ms and handles every window event. On X11, SDL must be
// used from the thread that initialised its video, so nothing else here
// touches SDL.

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <vector>

#include "display/display_thread.h"
#include "input/input.h"
#include "input/input_events.h"
#include "input/sdl/sdl_events.h"

namespace pizzadrop {
namespace display {
namespace {

constexpr auto kPassInterval = std::chrono::milliseconds(10);
// SDL does some of its work only inside its event pump, and holds some of it
// back for a while: a focus change for 200 ms, the screen saver's keep-alive
// for 30 s. So the pump runs every pass for a second after any event, and at
// least once a second while nothing comes.
constexpr int kPassesAwakeAfterAnEvent = 100;
constexpr int kPassesBetweenQuietPumps = 100;
// Full-screen heights tried after the Screen's own, each with 32 then 24 bits.
constexpr int kFullScreenHeights[] = {240, 480, 600, 768, 1024};

struct Point {
    int x = 0;
    int y = 0;
};

enum class Start { Pending, Ready, Failed };

std::mutex lock;  // the Screen lock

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

// Under the Screen lock.
bool windowActive = false;

// The display thread's own.
SDL_Window* window = nullptr;
int offsetY = 0;  // of the Screen in a full-screen display
bool fullScreen = false;
bool focused = true;
bool minimised = false;
bool screenSaverWasEnabled = true;
Point rememberedPosition;
std::vector<SDL_Rect> bands;
std::vector<std::uint32_t> lineBuffer;
Display* xDisplay = nullptr;  // the window's X connection; none on other video drivers
int passesSinceEvent = 0;
int passesSincePump = 0;

// Xlib calls this when the X server goes away under us, and would end the
// process from this thread in the middle of everything if it returned. Nothing
// is left to put back on a display that is gone: say so in one line and end.
int displayLost(Display*) {
    static constexpr char message[] = "pizzadrop: lost the connection to the display\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, message, sizeof message - 1);
    _exit(1);
}

void finishStart(Start result, const char* error = "") {
    const std::lock_guard hold(startMutex);
    start = result;
    startError = error;
    startChanged.notify_all();
}

int floorHalf(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

int modeBits(const SDL_DisplayMode& mode) {
    return SDL_BYTESPERPIXEL(mode.format) == 4 ? 32 : static_cast<int>(SDL_BITSPERPIXEL(mode.format));
}

// Exactly the Screen's width, its height or the next larger of the listed
// ones, 32 bits before 24.
bool findFullScreenMode(SDL_DisplayMode& found) {
    std::vector<int> heights{screen->height};
    for (const int h : kFullScreenHeights)
        if (h > screen->height) heights.push_back(h);
    const int count = SDL_GetNumDisplayModes(0);
    for (const int height : heights) {
        for (const int bits : {32, 24}) {
            for (int i = 0; i < count; ++i) {
                SDL_DisplayMode mode;
                if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
                if (mode.w == screen->width && mode.h == height && modeBits(mode) == bits &&
                    (refreshRate == 0 || mode.refresh_rate == refreshRate)) {
                    found = mode;
                    return true;
                }
            }
        }
    }
    return false;
}

bool presentable(SDL_Surface* surface) {
    if (!surface || SDL_ISPIXELFORMAT_INDEXED(surface->format->format)) return false;
    const int bits = surface->format->BitsPerPixel;
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

void destroyWindow() {
    if (!window) return;
    SDL_DestroyWindow(window);
    window = nullptr;
}

// The window's frame corner, for coming back to it after full screen.
Point framePosition() {
    Point p;
    SDL_GetWindowPosition(window, &p.x, &p.y);
    int top = 0, left = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr) == 0) {
        p.x -= left;
        p.y -= top;
    }
    return p;
}

bool openWindow() {
    if (fullScreen) {
        SDL_DisplayMode mode;
        if (!findFullScreenMode(mode)) return false;
        window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED_DISPLAY(0),
                                  SDL_WINDOWPOS_UNDEFINED_DISPLAY(0), mode.w, mode.h,
                                  SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
        if (!window || SDL_SetWindowDisplayMode(window, &mode) != 0 ||
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0)
            return false;
        SDL_ShowWindow(window);
        offsetY = (mode.h - screen->height) / 2;
    } else {
        // A framed window of fixed size: caption, system menu, minimise and
        // maximise boxes, no sizing border; the client area is the Screen.
        window = SDL_CreateWindow(title.c_str(), rememberedPosition.x, rememberedPosition.y,
                                  screen->width, screen->height, SDL_WINDOW_SHOWN);
        if (!window) return false;
        // SDL places the client area; the frame's corner belongs at the point.
        int top = 0, left = 0;
        if (SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr) == 0 && (top || left))
            SDL_SetWindowPosition(window, rememberedPosition.x + left, rememberedPosition.y + top);
        SDL_RaiseWindow(window);
        offsetY = 0;
    }
    return presentable(SDL_GetWindowSurface(window));
}

// Copies line y of the Screen into the surface; false when the surface
// already held exactly those pixels, so the window needs nothing new. At rest
// the scene redraws an unchanging picture every frame: comparing first spares
// the surface's writes and the X server a full-window update each frame.
bool convertLine(int y, SDL_Surface* surface, int columns) {
    const std::uint8_t* source = screen->pixels.data() + static_cast<std::size_t>(y) * screen->pitch;
    auto* target = static_cast<std::uint8_t*>(surface->pixels) +
                   static_cast<std::size_t>(y + offsetY) * surface->pitch;
    const Uint32 format = surface->format->format;
    switch (screen->bytesPerPixel) {
        case 4:
            if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
                if (std::memcmp(target, source, static_cast<std::size_t>(columns) * 4) == 0) return false;
                std::memcpy(target, source, static_cast<std::size_t>(columns) * 4);
            } else {
                SDL_ConvertPixels(columns, 1, SDL_PIXELFORMAT_ARGB8888, source, screen->pitch, format,
                                  target, surface->pitch);
            }
            break;
        case 2:
            SDL_ConvertPixels(columns, 1, screen->depth == 15 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565,
                              source, screen->pitch, format, target, surface->pitch);
            break;
        default:
            // Palette pixels show through the Screen's colour table (0x00BBGGRR).
            for (int x = 0; x < columns; ++x) {
                const std::uint32_t e = screen->palette[source[x] & screen->colourMask];
                lineBuffer[static_cast<std::size_t>(x)] =
                    0xFF000000u | (e & 0xFF) << 16 | (e & 0xFF00) | (e >> 16 & 0xFF);
            }
            SDL_ConvertPixels(columns, 1, SDL_PIXELFORMAT_ARGB8888, lineBuffer.data(), columns * 4, format,
                              target, surface->pitch);
            break;
    }
    return true;
}

// Copies the marked lines into the window surface and shows the bands that
// changed. The surface is what the window shows; when the window loses its
// content, the repaint request sends the whole surface again.
void presentMarkedLines() {
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface) return;  // lost: the marks stay for the next pass
    const int columns = std::min(screen->width, surface->w);
    const int rows = std::clamp(surface->h - offsetY, 0, screen->height);
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    bands.clear();
    int first = -1;
    for (int y = 0; y <= screen->height; ++y) {
        bool changed = false;
        if (y < screen->height && screen->changedLines[static_cast<std::size_t>(y)]) {
            screen->changedLines[static_cast<std::size_t>(y)] = 0;
            changed = y < rows && convertLine(y, surface, columns);
        }
        if (changed && first < 0) first = y;
        if (!changed && first >= 0) {
            bands.push_back(SDL_Rect{0, first + offsetY, columns, y - first});
            first = -1;
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (!bands.empty()) SDL_UpdateWindowSurfaceRects(window, bands.data(), static_cast<int>(bands.size()));
    passPresented(*screen);
}

void activationChanged() {
    windowActive = focused && !minimised;
    markAllLines(*screen);  // the next pass redraws the whole window
    clearMouseButtons();
}

// Tears the window down and opens it the other way; when that fails, back
// the way it was. Either way the window shows the whole Screen afresh.
void switchFullScreen() {
    if (!fullScreen) rememberedPosition = framePosition();
    destroyWindow();
    fullScreen = !fullScreen;
    if (!openWindow()) {
        destroyWindow();
        fullScreen = !fullScreen;
        openWindow();
    }
    focused = true;
    minimised = false;
    windowActive = true;
    markAllLines(*screen);
}

bool isFullScreenKey(const SDL_KeyboardEvent& key) {
    return (key.keysym.mod & KMOD_ALT) &&
           (key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER);
}

void handleEvent(const SDL_Event& event) {
    // In full screen the client area is the whole display.
    const SDL_Surface* display = fullScreen && window ? SDL_GetWindowSurface(window) : nullptr;
    notePointer(window, display ? display->w : screen->width, display ? display->h : screen->height);
    if (event.type == SDL_WINDOWEVENT) {
        switch (event.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED: focused = true; activationChanged(); return;
            case SDL_WINDOWEVENT_FOCUS_LOST: focused = false; activationChanged(); return;
            case SDL_WINDOWEVENT_MINIMIZED: minimised = true; activationChanged(); return;
            case SDL_WINDOWEVENT_RESTORED: minimised = false; activationChanged(); return;
            case SDL_WINDOWEVENT_EXPOSED:
                if (window) SDL_UpdateWindowSurface(window);  // the last presented frame again
                return;
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                markAllLines(*screen);
                if (window) SDL_UpdateWindowSurface(window);
                return;
            case SDL_WINDOWEVENT_CLOSE:
                postKey(KEY_CLOSE);  // the window stays; the program decides
                return;
            case SDL_WINDOWEVENT_MAXIMIZED:
                if (windowActive) switchFullScreen();
                return;
            default: break;
        }
    } else if (event.type == SDL_KEYDOWN && isFullScreenKey(event.key)) {
        if (windowActive) switchFullScreen();
        return;
    }
    handleInputEvent(event);
}

// Whether a quiet pass may leave SDL's pump out: nothing has come for a
// while, SDL's queue is empty, and neither Xlib's queue nor the X connection
// holds an event. The pump would read the connection several times to find
// the same; this reads it once (after sending what waits to go out, as the
// pump would).
bool quietPassWithNothingWaiting() {
    if (xDisplay == nullptr) return false;
    if (passesSinceEvent < kPassesAwakeAfterAnEvent || passesSincePump >= kPassesBetweenQuietPumps) return false;
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 0) return false;
    return XEventsQueued(xDisplay, QueuedAfterFlush) == 0;
}

void handleWindowEvents() {
    if (passesSinceEvent < kPassesAwakeAfterAnEvent) ++passesSinceEvent;
    if (quietPassWithNothingWaiting()) {
        ++passesSincePump;
        return;
    }
    passesSincePump = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        passesSinceEvent = 0;
        handleEvent(event);
    }
}

void presentationPass() {
    const std::lock_guard hold(lock);
    if ((!fullScreen || windowActive) && !passSkips(*screen)) presentMarkedLines();
    handleWindowEvents();
}

Display* windowXDisplay() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

void displayMain(bool startFullScreen) {
    // X11 only: without an X server SDL would fall back to an invisible
    // off-screen display and the toy would run unseen. SDL_VIDEODRIVER in the
    // environment still wins (the unit tests use the dummy driver).
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C ends the process as usual
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // plain surface, no GL renderer
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");  // we switch it off ourselves
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");  // capture follows our own button rule
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");  // a small window leaves the desktop composited
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        const std::string reason = SDL_GetError();
        SDL_Quit();
        finishStart(Start::Failed, reason.c_str());
        return;
    }
    XSetIOErrorHandler(displayLost);
    screenSaverWasEnabled = SDL_IsScreenSaverEnabled();
    SDL_DisableScreenSaver();

    SDL_Rect desktop{0, 0, 0, 0};
    SDL_GetDisplayBounds(0, &desktop);
    rememberedPosition = {desktop.x + floorHalf(desktop.w - screen->width),
                          desktop.y + floorHalf(desktop.h - screen->height)};
    fullScreen = startFullScreen;
    lineBuffer.assign(static_cast<std::size_t>(screen->width), 0);
    bands.reserve(static_cast<std::size_t>(screen->height));

    if (!openWindow()) {
        const std::string reason = SDL_GetError();
        destroyWindow();
        SDL_Quit();
        finishStart(Start::Failed, reason.empty() ? "no usable window" : reason.c_str());
        return;
    }
    xDisplay = windowXDisplay();  // one connection for the video subsystem's whole life
    passesSinceEvent = 0;
    passesSincePump = 0;
    {
        const std::lock_guard hold(lock);
        beginWindowInput();
        focused = true;
        minimised = false;
        windowActive = true;
    }
    finishStart(Start::Ready);

    while (running.load()) {
        std::this_thread::sleep_for(kPassInterval);
        presentationPass();
    }

    {
        const std::lock_guard hold(lock);
        windowActive = false;
        endWindowInput();
    }
    destroyWindow();
    xDisplay = nullptr;
    if (screenSaverWasEnabled) SDL_EnableScreenSaver();
    SDL_Quit();
}

}  // namespace

std::mutex& screenLock() { return lock; }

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

void stopDisplayThread() {
    if (!displayThread.joinable()) return;
    running = false;
    displayThread.join();
}

}  // namespace display

bool screenWindowActive() { return openedScreen() && display::windowActive; }

}  // namespace pizzadrop
