#pragma once

// What a desktop back-end writes: the window of one platform, behind the
// display thread that every desktop platform shares (display_thread.cpp).
// The thread owns the Screen lock, the start handshake, the passes, the
// activation rule and the full-screen switch; it calls the back-end only
// through its table of functions (WindowBackend below), always on the
// display thread. A back-end (sdl/window.cpp, wayland/window.cpp,
// win32/window.cpp, headless/window.cpp) fills one such table in a
// namespace of its own and, while it handles its window's events, reports
// back through the functions at the end of this header. A platform may hold
// several back-ends: its list (backends_<platform>.cpp, chosen in this
// folder's CMakeLists.txt) gives them in the order they are tried, and the
// display thread takes the first whose window opens. A new back-end is one
// such folder and a line in its platform's list.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/scale.h"

namespace pizzadrop::display {

struct Point {
    int x = 0;
    int y = 0;
};

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A display mode as the platform lists it; index is the platform's own, by
// which openFullScreen finds the mode again.
struct DisplayMode {
    int index = 0;
    int width = 0;
    int height = 0;
    int bits = 0;  // 32 for every mode of four bytes a pixel
    int refreshRate = 0;
};

// The desktop as a back-end makes it out where its window is (before there
// is one: where it will open). The display thread makes the factor of the
// windowed window from it (display/scale.h), the same way for every back-end.
struct DesktopScale {
    // 1.0 at 100 %, 1.5 at 150 %: Xft.dpi / 96, the monitor's DPI / 96, the
    // output's preferred (fractional) or whole scale.
    double scale = 1.0;
    Size workArea;      // device pixels the framed windowed window must fit in; 0 x 0 unknown
    Size frameBorders;  // device pixels the frame adds on each axis at that scale; 0 x 0 none or unknown
};

// One window back-end: its name and its functions, called in this order.
struct WindowBackend {
    // As the user knows the window system: "wayland", "x11", "win32",
    // "headless"; it names the back-end's reason when no window opens.
    const char* name;

    // First, before any other call: the window system is made ready for a
    // window of this Screen with this caption. False, with the reason, when
    // it cannot be (the next back-end is tried then); the back-end has then
    // given back whatever it took. A back-end that starts but whose window
    // cannot open is finished, and the next one is tried too.
    bool (*start)(Screen& screen, const std::string& title, std::string& error);
    // Last, after the window is gone: gives back what start took.
    void (*finish)();

    bool (*screenSaverEnabled)();
    void (*setScreenSaverEnabled)(bool enabled);

    // The primary display, in desktop pixels.
    Area (*desktopArea)();

    // After start, and again whenever the back-end calls desktopScaleChanged.
    DesktopScale (*desktopScale)();

    // From here on, under the Screen lock. The window's events may arrive
    // while it is made and while it goes.
    //
    // The key translation and the pointer's state start and end with the
    // window (the input back-end's own beginWindowInput and
    // endWindowInput); releaseMouseButtons drops the buttons held and the
    // pointer's capture.
    void (*beginInput)();
    void (*endInput)();
    void (*releaseMouseButtons)();

    std::vector<DisplayMode> (*displayModes)();

    // Opens the window windowed, the frame's top-left corner at the given
    // point and the client area exactly the Screen at windowScale() device
    // pixels a Screen pixel, brought to the foreground. False when it cannot
    // be made or cannot show the Screen's pixels; what was made is left for
    // destroyWindow.
    bool (*openWindowed)(Point frameCorner);
    // May be null. The windowed window takes windowScale() in place, its
    // frame's corner at the point given (unused where the window system
    // places windows): client area and surfaces resized, every line drawn
    // afresh by the next pass. False when it cannot: the display thread then
    // destroys and reopens the window instead (openWindowed at windowScale()).
    bool (*rescaleWindowed)(Point frameCorner);
    // Opens the window full screen in one of displayModes(), the Screen
    // centred vertically in it; asking the mode's refresh rate too when
    // withRefreshRate.
    bool (*openFullScreen)(const DisplayMode& mode, bool withRefreshRate);
    // Why the last open failed, when the platform says; empty otherwise.
    std::string (*openError)();

    // The windowed frame's top-left corner, for coming back to it.
    Point (*framePosition)();

    // Removes the window, if any, and puts the desktop's display mode back.
    void (*destroyWindow)();

    // Copies the marked lines of start's Screen to the window and clears the
    // marks. False when the window could not take them (the pass then does
    // not count as presented).
    bool (*presentLines)();

    // Handles every pending event of the window, and so of the keyboard and
    // the pointer.
    void (*handleMessages)();
};

// The platform's back-ends in the order they are tried (backends_<platform>.cpp).
std::span<const WindowBackend* const> windowBackends();

// For the back-end's event handling: display thread, Screen lock held.
//
// The window's focus or minimised state changed, or both: windowActive
// follows them, every line is marked and the mouse buttons are released.
void windowFocusChanged(bool focused);
void windowMinimisedChanged(bool minimised);
void windowActivationChanged(bool focused, bool minimised);
bool windowMinimised();

bool windowFullScreen();

// The desktop's scale or work area may have changed. The display thread asks
// desktopScale() again and applies scaleFactor (scale.h). When the factor
// differs from windowScale(): windowed, the window is rescaled in place
// (rescaleWindowed) or rebuilt, its centre where it was, or with its frame's
// corner at dictatedCorner where the window system dictates the new place
// (Windows' suggested rectangle after WM_DPICHANGED); every line is redrawn;
// when the new factor cannot be had, the window comes back at the old one.
// A dictated corner is taken even at the same factor: the frame around the
// client area may have changed with the desktop's scale.
// In full screen, where a Screen pixel is one device pixel, the windowed
// window comes back at the new factor later. Before the first window, that
// window opens at it. Applied at once, inside the call; one that comes while
// the window is being opened or rescaled is applied once that is done.
void desktopScaleChanged(std::optional<Point> dictatedCorner = std::nullopt);

// The factor the rule gives for a desktop: for a back-end that must answer
// its window system before a change (WM_GETDPISCALEDSIZE).
int scaleFactorFor(const DesktopScale& desktop);

// Device pixels a Screen pixel spans in the windowed window: openWindowed
// and rescaleWindowed open at it.
int windowScale();

// Line y of the Screen, its first columns, as 32-bit pixels 0xAARRGGBB: the
// Screen's own words at 32 bits, opaque colours from 16 and 15 bits and from
// the palette.
void screenLineToPixels(const Screen& screen, int y, std::uint32_t* target, int columns);

// Alt+Enter or the maximise box: switches between windowed and full screen
// when the window is active and says so; false, and nothing done, when not.
bool switchFullScreenIfActive();

}  // namespace pizzadrop::display
