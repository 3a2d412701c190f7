// The user32 window behind the desktop's display thread (platform_window.h),
// shown through GDI. A window belongs to the thread that made it: its
// messages arrive only while that thread asks for them, so every message is
// handled inside a presentation pass, under the Screen lock, or while the
// display thread makes or removes the window, which hold the lock too.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <vector>

#include "display/display_thread.h"
#include "display/platform_window.h"
#include "display/win32/window.h"
#include "input/input.h"
#include "input/input_events.h"
#include "input/win32/win32_events.h"

namespace pizzadrop::display {
namespace {

constexpr UINT kTimerResolution = 1;  // ms: the scene's 18 ms pause must not become two 15.6 ms ticks
constexpr wchar_t kWindowClass[] = L"PizzadropScreen";
// A caption, a window menu, minimise and maximise boxes, no sizing border.
constexpr DWORD kWindowedStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD kFullScreenStyle = WS_POPUP;

// Set by start, constant until finish.
Screen* screen = nullptr;
std::wstring title;

HWND window = nullptr;
int offsetY = 0;  // of the Screen in a full-screen display
int clientWidth = 0;
int clientHeight = 0;
bool displayModeChanged = false;  // full screen set a mode that must be put back
// The presentation surface: the Screen's last presented frame as 32-bit
// pixels, top line first, copied 1:1 into the client area.
std::vector<std::uint32_t> surface;
BITMAPINFO surfaceFormat{};

std::wstring wide(const std::string& text) {
    // The caption came from the program's path in the system's code page.
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(std::max(n, 1)), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), n);
    out.resize(out.size() - 1);
    return out;
}

// The display must show RGB pixels of 15, 16, 24 or 32 bits; GDI converts
// the surface's 32-bit lines to them.
bool presentable(HWND target) {
    HDC dc = GetDC(target);
    if (!dc) return false;
    const int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    ReleaseDC(target, dc);
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

bool registerWindowClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // Double clicks count as presses. No CS_OWNDC: under Wine a window's own
    // DC kept the empty visible region it had before the window manager
    // mapped the window, for seconds after, and every pass drew nothing.
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));        // IDI_APPLICATION
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));    // IDC_ARROW
    windowClass.hbrBackground = nullptr;  // the system erases nothing
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The window has the keyboard and can show the Screen.
bool broughtForward() {
    SetForegroundWindow(window);
    SetFocus(window);
    return presentable(window);
}

// Copies the whole surface 1:1 into the client area, at the Screen's place in
// a full-screen display. GDI clips it by the windows that cover ours.
void showSurface(HDC dc) {
    SetDIBitsToDevice(dc, 0, offsetY, static_cast<DWORD>(screen->width), static_cast<DWORD>(screen->height), 0, 0, 0,
                      static_cast<UINT>(screen->height), surface.data(), &surfaceFormat, DIB_RGB_COLORS);
}

// Alt with Enter: a system key-down of Enter with the Alt bit of the message.
bool isFullScreenKey(UINT message, WPARAM wParam, LPARAM lParam) {
    return message == WM_SYSKEYDOWN && wParam == VK_RETURN && (lParam & (LPARAM{1} << 29)) != 0;
}

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages for a window on its way out, or before the handle is known,
    // get Windows' own handling alone.
    if (hwnd != window || !screen) return DefWindowProcW(hwnd, message, wParam, lParam);
    notePointer(hwnd, clientWidth, clientHeight);
    switch (message) {
        case WM_ACTIVATE: {
            // No default handling; the keyboard's focus comes with activation.
            const bool focused = LOWORD(wParam) != WA_INACTIVE;
            if (focused) SetFocus(hwnd);
            windowActivationChanged(focused, HIWORD(wParam) != 0);
            return 0;
        }
        case WM_SIZE:
            if (wParam == SIZE_MINIMIZED || (wParam == SIZE_RESTORED && windowMinimised()))
                windowMinimisedChanged(wParam == SIZE_MINIMIZED);
            break;
        case WM_PAINT: {
            // The window shows the last presented frame again.
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd, &paint);
            if (dc) showSurface(dc);
            EndPaint(hwnd, &paint);
            break;
        }
        case WM_DISPLAYCHANGE:
            // As a repaint, and the next pass converts every line afresh.
            if (HDC dc = GetDC(hwnd)) {
                showSurface(dc);
                ReleaseDC(hwnd, dc);
            }
            markAllLines(*screen);
            break;
        case WM_ERASEBKGND:
            return 1;  // the surface covers the whole client area
        case WM_SETCURSOR:
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));  // the arrow, everywhere
            return TRUE;
        case WM_CLOSE:
            postKey(KEY_CLOSE);  // the window stays; the program decides
            return 0;
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_MAXIMIZE:
                    if (!switchFullScreenIfActive()) break;
                    return 0;
                case SC_KEYMENU:
                    // Alt or F10 alone would put the keyboard into the window
                    // menu, away from the program; Alt with Space opens it.
                    if (lParam != ' ') return 0;
                    break;
                default: break;
            }
            break;
        case WM_SYSKEYDOWN:
            if (isFullScreenKey(message, wParam, lParam)) {
                if (!switchFullScreenIfActive()) break;
                return 0;
            }
            if (wParam == VK_F4) return 0;  // Alt with F4 is a key like the others, not a close request
            break;
        default:
            break;
    }
    // The window may have been rebuilt meanwhile: only its own messages go on.
    if (hwnd == window) {
        LRESULT result = 0;
        if (handleInputMessage(hwnd, message, wParam, lParam, result)) return result;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

namespace win32 {

bool start(Screen& target, const std::string& caption, std::string& error) {
    if (!registerWindowClass()) {
        error = "cannot register the window class";
        return false;
    }
    timeBeginPeriod(kTimerResolution);
    screen = &target;
    title = wide(caption);
    surface.assign(static_cast<std::size_t>(screen->width) * static_cast<std::size_t>(screen->height), 0xFF000000u);
    surfaceFormat = {};
    surfaceFormat.bmiHeader.biSize = sizeof surfaceFormat.bmiHeader;
    surfaceFormat.bmiHeader.biWidth = screen->width;
    surfaceFormat.bmiHeader.biHeight = -screen->height;  // top line first, as the Screen
    surfaceFormat.bmiHeader.biPlanes = 1;
    surfaceFormat.bmiHeader.biBitCount = 32;
    surfaceFormat.bmiHeader.biCompression = BI_RGB;
    return true;
}

void finish() { timeEndPeriod(kTimerResolution); }

bool screenSaverEnabled() {
    BOOL active = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    return active != FALSE;
}

void setScreenSaverEnabled(bool enabled) {
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, enabled ? TRUE : FALSE, nullptr, 0);
}

Area desktopArea() { return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

void beginInput() { win32_input::beginWindowInput(); }

void endInput() { win32_input::endWindowInput(); }

void releaseMouseButtons() { win32_input::clearMouseButtons(); }

std::vector<DisplayMode> displayModes() {
    std::vector<DisplayMode> modes;
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i)
        modes.push_back({static_cast<int>(i), static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
                         static_cast<int>(mode.dmBitsPerPel), static_cast<int>(mode.dmDisplayFrequency)});
    return modes;
}

bool openWindowed(Point frameCorner) {
    // The frame is sized so that the client area is exactly the Screen,
    // and its top-left corner, not the client area's, lands on the point.
    RECT frame{0, 0, screen->width, screen->height};
    AdjustWindowRect(&frame, kWindowedStyle, FALSE);
    clientWidth = screen->width;
    clientHeight = screen->height;
    window = CreateWindowExW(0, kWindowClass, title.c_str(), kWindowedStyle | WS_VISIBLE, frameCorner.x, frameCorner.y,
                             frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (!window) return false;
    offsetY = 0;
    return broughtForward();
}

bool openFullScreen(const DisplayMode& wanted, bool withRefreshRate) {
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsA(nullptr, static_cast<DWORD>(wanted.index), &mode)) return false;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | (withRefreshRate ? DM_DISPLAYFREQUENCY : 0);
    if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) return false;
    displayModeChanged = true;
    clientWidth = static_cast<int>(mode.dmPelsWidth);
    clientHeight = static_cast<int>(mode.dmPelsHeight);
    window = CreateWindowExW(WS_EX_TOPMOST, kWindowClass, title.c_str(), kFullScreenStyle | WS_VISIBLE, 0, 0,
                             clientWidth, clientHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) return false;
    offsetY = (clientHeight - screen->height) / 2;
    return broughtForward();
}

std::string openError() { return {}; }

Point framePosition() {
    RECT frame{};
    GetWindowRect(window, &frame);
    return {frame.left, frame.top};
}

void destroyWindow() {
    if (window) {
        HWND gone = window;
        window = nullptr;  // messages sent while it goes find no window
        DestroyWindow(gone);
    }
    if (displayModeChanged) {
        ChangeDisplaySettingsA(nullptr, 0);  // the desktop's own mode again
        displayModeChanged = false;
    }
}

// Copies the marked lines into the surface, clears the marks and shows the
// surface. A pass whose Screen the window already shows never gets here:
// WM_PAINT repaints from the surface whatever the window lost meanwhile.
bool presentLines() {
    if (!window) return false;
    HDC dc = GetDC(window);
    if (!dc) return false;
    // Drawing into a window with nothing of it visible draws nothing: so it
    // is under Wine between the window's creation and its window manager
    // mapping it, and the repaint that Wine asks for meanwhile may come
    // too early as well. The lines stay marked for a pass that can show them;
    // counted as presented, the passes after it would skip the frame.
    RECT visible{};
    if (GetClipBox(dc, &visible) < SIMPLEREGION) {
        ReleaseDC(window, dc);
        return false;
    }
    for (int y = 0; y < screen->height; ++y) {
        if (!screen->changedLines[static_cast<std::size_t>(y)]) continue;
        screen->changedLines[static_cast<std::size_t>(y)] = 0;
        screenLineToPixels(*screen, y, surface.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(screen->width),
                           screen->width);
    }
    showSurface(dc);
    ReleaseDC(window, dc);
    return true;
}

// Dragging the window by its caption or holding its menu open runs inside
// one of these messages: the lock stays held until the user lets go.
void handleMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}


// The table the display thread calls (platform_window.h).
const WindowBackend backend{
    .name = "win32",
    .start = start,
    .finish = finish,
    .screenSaverEnabled = screenSaverEnabled,
    .setScreenSaverEnabled = setScreenSaverEnabled,
    .desktopArea = desktopArea,
    .beginInput = beginInput,
    .endInput = endInput,
    .releaseMouseButtons = releaseMouseButtons,
    .displayModes = displayModes,
    .openWindowed = openWindowed,
    .openFullScreen = openFullScreen,
    .openError = openError,
    .framePosition = framePosition,
    .destroyWindow = destroyWindow,
    .presentLines = presentLines,
    .handleMessages = handleMessages,
};

}  // namespace win32
}  // namespace pizzadrop::display
