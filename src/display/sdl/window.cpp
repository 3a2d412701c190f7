// The SDL2 window behind the desktop's display thread (platform_window.h):
// SDL's video, its window surface and its events. On X11, SDL must be used
// from the thread that initialised its video, and the display thread is the
// only one that calls here.

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "display/display_thread.h"
#include "display/platform_window.h"
#include "display/scale.h"
#include "display/sdl/window.h"
#include "display/widen.h"
#include "input/input.h"
#include "input/input_events.h"
#include "input/sdl/sdl_events.h"

namespace pizzadrop::display {
namespace {

// SDL does some of its work only inside its event pump, and holds some of it
// back for a while: a focus change for 200 ms, the screen saver's keep-alive
// for 30 s. So the pump runs every pass for a second after any event, and at
// least once a second while nothing comes.
constexpr int kPassesAwakeAfterAnEvent = 100;
constexpr int kPassesBetweenQuietPumps = 100;
// What Xft.dpi says at 100 %.
constexpr double kUnscaledDpi = 96.0;

// Set by start, constant until finish.
Screen* screen = nullptr;
std::string title;

SDL_Window* window = nullptr;
int offsetY = 0;  // of the Screen in a full-screen display
std::vector<SDL_Rect> bands;
std::vector<std::uint32_t> lineBuffer;
Display* xDisplay = nullptr;  // the window's X connection; none on other video drivers
int passesSinceEvent = 0;
int passesSincePump = 0;

// Device pixels a Screen pixel spans in the window as it was opened: the
// display thread's factor when windowed, 1 in full screen.
int factor = 1;
// The frame's borders around the client area, as the last window had them:
// unknown (0 × 0) until a window has been framed.
display::Size frameBorders;
// Above one device pixel a Screen pixel, what the surface shows is no longer
// the Screen's own line: the lines last presented are kept, to compare with
// (presentedKnown: the line's copy is what the surface shows).
std::vector<std::uint8_t> presented;
std::vector<std::uint8_t> presentedKnown;
SDL_Surface* presentedSurface = nullptr;  // the surface those lines went to
std::vector<std::uint32_t> wideLine;  // a widened line on its way to a surface of another format

// Xlib calls this when the X server goes away under us, and would end the
// process from this thread in the middle of everything if it returned. Nothing
// is left to put back on a display that is gone: say so in one line and end.
int displayLost(Display*) {
    static constexpr char message[] = "pizzadrop: lost the connection to the display\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, message, sizeof message - 1);
    _exit(1);
}

int modeBits(const SDL_DisplayMode& mode) {
    return SDL_BYTESPERPIXEL(mode.format) == 4 ? 32 : static_cast<int>(SDL_BITSPERPIXEL(mode.format));
}

bool presentable(SDL_Surface* surface) {
    if (!surface || SDL_ISPIXELFORMAT_INDEXED(surface->format->format)) return false;
    const int bits = surface->format->BitsPerPixel;
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// The Xft.dpi resource in the root window's RESOURCE_MANAGER property, as a
// scale (1.0 at 96); 1.0 when there is none.
double xftScale(Display* x) {
    if (!x) return 1.0;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    constexpr long kLongestResources = 1 << 20;  // in 32-bit units, as Xlib counts
    if (XGetWindowProperty(x, DefaultRootWindow(x), XA_RESOURCE_MANAGER, 0, kLongestResources, False, XA_STRING,
                           &type, &format, &items, &after, &data) != Success || !data) {
        return 1.0;
    }
    const std::string resources(reinterpret_cast<const char*>(data), format == 8 ? items : 0);
    XFree(data);
    // Lines of "name:\tvalue"; the name may have blanks around it.
    double dpi = 0.0;
    std::string_view rest = resources;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
        if (name != "Xft.dpi") continue;
        const std::string value(line.substr(colon + 1));
        dpi = std::strtod(value.c_str(), nullptr);  // skips the blanks before the number
    }
    return dpi > 0.0 ? dpi / kUnscaledDpi : 1.0;
}

// The desktop as it stands now: its scale, the work area (_NET_WORKAREA
// where the window manager sets it, which SDL reads; else the display) and
// the frame that the last window had.
DesktopScale desktopNow(Display* x) {
    SDL_Rect work{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &work) != 0) work = {0, 0, 0, 0};
    return {xftScale(x), {work.w, work.h}, frameBorders};
}

// The root window's property changes come to the window's connection too,
// through SDL's event pump: a change of RESOURCE_MANAGER may bring a new
// scale. Whatever SDL itself selected on the root stays selected.
void hearRootProperties(Display* x) {
    XWindowAttributes root;
    if (!XGetWindowAttributes(x, DefaultRootWindow(x), &root)) return;
    XSelectInput(x, DefaultRootWindow(x), root.your_event_mask | PropertyChangeMask);
}

void noteFrameBorders() {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (window && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0)
        frameBorders = {left + right, top + bottom};
}

Display* windowXDisplay() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

// A window that can show the Screen. The first one also gives the X
// connection, one for the video subsystem's whole life.
bool readyToShow() {
    if (!presentable(SDL_GetWindowSurface(window))) return false;
    if (!xDisplay && (xDisplay = windowXDisplay())) hearRootProperties(xDisplay);
    // The new surface holds none of the Screen yet.
    presentedKnown.assign(static_cast<std::size_t>(screen->height), 0);
    presentedSurface = nullptr;
    return true;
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
            screenLineToPixels(*screen, y, lineBuffer.data(), columns);
            SDL_ConvertPixels(columns, 1, SDL_PIXELFORMAT_ARGB8888, lineBuffer.data(), columns * 4, format,
                              target, surface->pitch);
            break;
    }
    return true;
}

// Line y of the Screen widened into the surface's rows y × factor onwards,
// each pixel a factor × factor block; false when the surface already showed
// exactly that line, as the copy of the last presented lines says, so that
// an unchanged line is neither widened nor sent.
bool widenLineInto(int y, SDL_Surface* surface, int columns) {
    const std::size_t lineBytes = static_cast<std::size_t>(columns) * static_cast<std::size_t>(screen->bytesPerPixel);
    const std::uint8_t* source = screen->pixels.data() + static_cast<std::size_t>(y) * screen->pitch;
    std::uint8_t* kept = presented.data() + static_cast<std::size_t>(y) * screen->pitch;
    // Palette pixels may change colour without a change of their own.
    const bool comparable = screen->bytesPerPixel > 1;
    if (comparable && presentedKnown[static_cast<std::size_t>(y)] && std::memcmp(kept, source, lineBytes) == 0)
        return false;
    auto* row = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(y) * factor * surface->pitch;
    const Uint32 format = surface->format->format;
    if (screen->bytesPerPixel == 4 && (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888)) {
        widenBlock(reinterpret_cast<const std::uint32_t*>(source), columns, factor,
                   reinterpret_cast<std::uint32_t*>(row), surface->pitch);
    } else {
        const int wide = columns * factor;
        screenLineToPixels(*screen, y, lineBuffer.data(), columns);
        wideLine.resize(static_cast<std::size_t>(wide));
        widenLine(lineBuffer.data(), columns, factor, wideLine.data());
        SDL_ConvertPixels(wide, 1, SDL_PIXELFORMAT_ARGB8888, wideLine.data(), wide * 4, format, row, surface->pitch);
        repeatRow(row, static_cast<std::size_t>(wide) * surface->format->BytesPerPixel, surface->pitch, factor - 1);
    }
    std::memcpy(kept, source, lineBytes);
    presentedKnown[static_cast<std::size_t>(y)] = comparable;
    return true;
}

bool isFullScreenKey(const SDL_KeyboardEvent& key) {
    return (key.keysym.mod & KMOD_ALT) &&
           (key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER);
}

// A new RESOURCE_MANAGER on the root may carry a new Xft.dpi.
bool desktopScaleMayHaveChanged(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    return xDisplay && x.type == PropertyNotify && x.xproperty.window == DefaultRootWindow(xDisplay) &&
           x.xproperty.atom == XA_RESOURCE_MANAGER;
}

void handleEvent(const SDL_Event& event) {
    // In full screen the client area is the whole display; windowed it is
    // the Screen, factor device pixels a Screen pixel.
    const SDL_Surface* display = windowFullScreen() && window ? SDL_GetWindowSurface(window) : nullptr;
    sdl_input::notePointer(window, display ? display->w : screen->width, display ? display->h : screen->height, factor);
    if (desktopScaleMayHaveChanged(event)) {
        if (!windowFullScreen()) noteFrameBorders();
        desktopScaleChanged();  // a new factor rebuilds the window
        return;
    }
    if (event.type == SDL_WINDOWEVENT) {
        switch (event.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED: windowFocusChanged(true); return;
            case SDL_WINDOWEVENT_FOCUS_LOST: windowFocusChanged(false); return;
            case SDL_WINDOWEVENT_MINIMIZED: windowMinimisedChanged(true); return;
            case SDL_WINDOWEVENT_RESTORED: windowMinimisedChanged(false); return;
            case SDL_WINDOWEVENT_EXPOSED:
                if (window) SDL_UpdateWindowSurface(window);  // the last presented frame again
                return;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                // SDL makes the next surface anew, which shows none of the
                // lines kept as presented.
                if (factor > 1) {
                    presentedSurface = nullptr;
                    markAllLines(*screen);
                }
                break;
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                markAllLines(*screen);
                if (window) SDL_UpdateWindowSurface(window);
                return;
            case SDL_WINDOWEVENT_CLOSE:
                postKey(KEY_CLOSE);  // the window stays; the program decides
                return;
            case SDL_WINDOWEVENT_MAXIMIZED:
                switchFullScreenIfActive();
                return;
            default: break;
        }
    } else if (event.type == SDL_KEYDOWN && isFullScreenKey(event.key)) {
        switchFullScreenIfActive();
        return;
    }
    sdl_input::handleInputEvent(event, factor);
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

}  // namespace

namespace sdl {

bool start(Screen& target, const std::string& caption, std::string& error) {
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
        error = SDL_GetError();
        SDL_Quit();
        return false;
    }
    XSetIOErrorHandler(displayLost);
    screen = &target;
    title = caption;
    lineBuffer.assign(static_cast<std::size_t>(screen->width), 0);
    bands.reserve(static_cast<std::size_t>(screen->height));
    presented.assign(screen->pixels.size(), 0);
    presentedKnown.assign(static_cast<std::size_t>(screen->height), 0);
    passesSinceEvent = 0;
    passesSincePump = 0;
    factor = 1;
    frameBorders = {};  // no window has been framed yet
    // The X events SDL does not handle itself, the root's property changes
    // among them, come as SDL_SYSWMEVENT.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return true;
}

void finish() {
    xDisplay = nullptr;
    SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
    SDL_Quit();
}

bool screenSaverEnabled() { return SDL_IsScreenSaverEnabled(); }

void setScreenSaverEnabled(bool enabled) {
    if (enabled)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

Area desktopArea() {
    SDL_Rect desktop{0, 0, 0, 0};
    SDL_GetDisplayBounds(0, &desktop);
    return {desktop.x, desktop.y, desktop.w, desktop.h};
}

DesktopScale desktopScale() {
    if (xDisplay) return desktopNow(xDisplay);
    // The first window's, before SDL's connection has a window to tell of
    // it: a connection of our own, for as long as it takes to read the
    // resources. No X display (another video driver) is 100 %.
    const char* driver = SDL_GetCurrentVideoDriver();
    Display* x = driver && std::string_view(driver) == "x11" ? XOpenDisplay(nullptr) : nullptr;
    const DesktopScale now = desktopNow(x);
    if (x) XCloseDisplay(x);
    return now;
}

void beginInput() { sdl_input::beginWindowInput(); }

void endInput() { sdl_input::endWindowInput(); }

void releaseMouseButtons() { sdl_input::clearMouseButtons(); }

std::vector<DisplayMode> displayModes() {
    std::vector<DisplayMode> modes;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
        modes.push_back({i, mode.w, mode.h, modeBits(mode), mode.refresh_rate});
    }
    return modes;
}

bool openWindowed(Point frameCorner) {
    // A framed window of fixed size: caption, system menu, minimise and
    // maximise boxes, no sizing border; the client area is the Screen.
    // A Screen pixel is factor × factor device pixels.
    factor = windowScale();
    window = SDL_CreateWindow(title.c_str(), frameCorner.x, frameCorner.y, screen->width * factor,
                              screen->height * factor, SDL_WINDOW_SHOWN);
    if (!window) return false;
    // SDL places the client area; the frame's corner belongs at the point.
    int top = 0, left = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr) == 0 && (top || left))
        SDL_SetWindowPosition(window, frameCorner.x + left, frameCorner.y + top);
    noteFrameBorders();
    SDL_RaiseWindow(window);
    offsetY = 0;
    return readyToShow();
}

bool openFullScreen(const DisplayMode& wanted, bool) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, wanted.index, &mode) != 0) return false;
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED_DISPLAY(0), SDL_WINDOWPOS_UNDEFINED_DISPLAY(0),
                              mode.w, mode.h, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (!window || SDL_SetWindowDisplayMode(window, &mode) != 0 ||
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0)
        return false;
    SDL_ShowWindow(window);
    factor = 1;  // the display mode's own pixels
    offsetY = (mode.h - screen->height) / 2;
    return readyToShow();
}

std::string openError() { return SDL_GetError(); }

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

void destroyWindow() {
    if (!window) return;
    SDL_DestroyWindow(window);
    window = nullptr;
}

// Copies the marked lines into the window surface and shows the bands that
// changed. The surface is what the window shows; when the window loses its
// content, the repaint request sends the whole surface again.
bool presentLines() {
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface) return false;  // lost: the marks stay for the next pass
    // A surface SDL made anew (the window's size changed under it) holds
    // none of the lines presented before.
    if (surface != presentedSurface) {
        std::fill(presentedKnown.begin(), presentedKnown.end(), std::uint8_t{0});
        presentedSurface = surface;
    }
    const int columns = std::min(screen->width, surface->w / factor);
    const int rows = std::clamp(surface->h / factor - offsetY, 0, screen->height);
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    bands.clear();
    int first = -1;
    for (int y = 0; y <= screen->height; ++y) {
        bool changed = false;
        if (y < screen->height && screen->changedLines[static_cast<std::size_t>(y)]) {
            screen->changedLines[static_cast<std::size_t>(y)] = 0;
            changed = y < rows && (factor == 1 ? convertLine(y, surface, columns) : widenLineInto(y, surface, columns));
        }
        if (changed && first < 0) first = y;
        if (!changed && first >= 0) {
            bands.push_back(SDL_Rect{0, (first + offsetY) * factor, columns * factor, (y - first) * factor});
            first = -1;
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (!bands.empty()) SDL_UpdateWindowSurfaceRects(window, bands.data(), static_cast<int>(bands.size()));
    return true;
}

void handleMessages() {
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


// The table the display thread calls (platform_window.h).
const WindowBackend backend{
    .name = "x11",
    .start = start,
    .finish = finish,
    .screenSaverEnabled = screenSaverEnabled,
    .setScreenSaverEnabled = setScreenSaverEnabled,
    .desktopArea = desktopArea,
    .desktopScale = desktopScale,
    .beginInput = beginInput,
    .endInput = endInput,
    .releaseMouseButtons = releaseMouseButtons,
    .displayModes = displayModes,
    .openWindowed = openWindowed,
    .rescaleWindowed = nullptr,  // a new factor rebuilds the window
    .openFullScreen = openFullScreen,
    .openError = openError,
    .framePosition = framePosition,
    .destroyWindow = destroyWindow,
    .presentLines = presentLines,
    .handleMessages = handleMessages,
};

}  // namespace sdl
}  // namespace pizzadrop::display
