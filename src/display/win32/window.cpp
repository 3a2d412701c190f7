// The user32 window behind the desktop's display thread (platform_window.h),
// shown through GDI. A window belongs to the thread that made it: its
// messages arrive only while that thread asks for them, so every message is
// handled inside a presentation pass, under the Screen lock, or while the
// display thread makes or removes the window, which hold the lock too.
//
// The program is aware of each monitor's DPI (its manifest says so): Windows
// does not stretch its window. A windowed Screen pixel is f × f device
// pixels instead, f as the display thread makes it from the DPI, the work
// area and the frame that this window reports (desktopScale); full screen,
// f is 1.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <vector>

#include "display/display_thread.h"
#include "display/platform_window.h"
#include "display/scale.h"
#include "display/win32/window.h"
#include "display/widen.h"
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
constexpr UINT kStandardDpi = 96;  // 100 %

// Set by start, constant until finish.
Screen* screen = nullptr;
std::wstring title;

HWND window = nullptr;
int offsetY = 0;  // of the Screen in a full-screen display
int clientWidth = 0;
int clientHeight = 0;
int factor = 1;   // device pixels a Screen pixel spans, each way
UINT dpiNow = kStandardDpi;  // the windowed window's, as Windows last gave it
// While a change of DPI is applied: the monitor whose DPI the window takes.
HMONITOR dpiMonitor = nullptr;
bool displayModeChanged = false;  // full screen set a mode that must be put back
// The presentation surface: the Screen's last presented frame as 32-bit
// pixels, top line first, each Screen pixel an f × f block, copied 1:1 into
// the client area.
std::vector<std::uint32_t> surface;
std::vector<std::uint32_t> line;  // one Screen line as 32-bit pixels, before widening

// user32's and shcore's DPI functions, of Windows 10 and 8.1; looked up when
// the window system starts, so that the program still runs where they are
// missing, at the system's DPI.
struct DpiFunctions {
    UINT(WINAPI* forWindow)(HWND) = nullptr;
    UINT(WINAPI* forSystem)() = nullptr;
    BOOL(WINAPI* adjustWindowRect)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
    HRESULT(WINAPI* forMonitor)(HMONITOR, int, UINT*, UINT*) = nullptr;  // GetDpiForMonitor
};
DpiFunctions dpi;
HMODULE shcore = nullptr;
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

template <typename Function>
void lookUp(HMODULE module, const char* name, Function& function) {
    function = module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

void lookUpDpiFunctions() {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    lookUp(user32, "GetDpiForWindow", dpi.forWindow);
    lookUp(user32, "GetDpiForSystem", dpi.forSystem);
    lookUp(user32, "AdjustWindowRectExForDpi", dpi.adjustWindowRect);
    shcore = LoadLibraryW(L"shcore.dll");
    lookUp(shcore, "GetDpiForMonitor", dpi.forMonitor);
}

UINT systemDpi() {
    if (dpi.forSystem) return dpi.forSystem();
    UINT found = kStandardDpi;
    if (HDC dc = GetDC(nullptr)) {
        found = static_cast<UINT>(GetDeviceCaps(dc, LOGPIXELSX));
        ReleaseDC(nullptr, dc);
    }
    return found;
}

UINT monitorDpi(HMONITOR monitor) {
    UINT x = 0, y = 0;
    if (dpi.forMonitor && monitor && dpi.forMonitor(monitor, kEffectiveDpi, &x, &y) == S_OK && x > 0) return x;
    return systemDpi();
}

UINT windowDpi(HWND hwnd) {
    if (dpi.forWindow) {
        if (const UINT found = dpi.forWindow(hwnd); found > 0) return found;
    }
    return systemDpi();
}

// The frame's rectangle around a client area of the given size at the origin,
// as Windows draws it at that DPI.
RECT frameAround(int width, int height, UINT atDpi) {
    RECT frame{0, 0, width, height};
    if (!dpi.adjustWindowRect || !dpi.adjustWindowRect(&frame, kWindowedStyle, FALSE, 0, atDpi)) {
        frame = {0, 0, width, height};
        AdjustWindowRectEx(&frame, kWindowedStyle, FALSE, 0);
    }
    return frame;
}

// The desktop for a window on that monitor at that DPI: its scale, the
// monitor's work area and the frame Windows draws at that DPI.
DesktopScale desktopAt(UINT atDpi, HMONITOR monitor) {
    const RECT borders = frameAround(0, 0, atDpi);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    Size workArea{};  // unknown: nothing to fit
    if (monitor && GetMonitorInfoW(monitor, &info))
        workArea = {info.rcWork.right - info.rcWork.left, info.rcWork.bottom - info.rcWork.top};
    return {static_cast<double>(atDpi) / kStandardDpi, workArea,
            {borders.right - borders.left, borders.bottom - borders.top}};
}

// The monitor whose DPI the window takes: Windows changes a window's DPI
// when most of it has come onto a monitor of another DPI, or when its
// monitor's DPI changes. Of the monitors the window is on, the one of that
// DPI that holds most of it; else the nearest.
HMONITOR monitorOfDpi(UINT newDpi) {
    const HMONITOR nearest = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    if (monitorDpi(nearest) == newDpi) return nearest;
    struct Search {
        RECT frame{};
        UINT dpi = 0;
        HMONITOR best = nullptr;
        long long area = 0;
    } search;
    search.dpi = newDpi;
    GetWindowRect(window, &search.frame);
    EnumDisplayMonitors(
        nullptr, &search.frame,
        [](HMONITOR monitor, HDC, RECT* bounds, LPARAM data) -> BOOL {
            auto& found = *reinterpret_cast<Search*>(data);
            RECT common{};
            if (monitorDpi(monitor) != found.dpi || !IntersectRect(&common, bounds, &found.frame)) return TRUE;
            const long long area = static_cast<long long>(common.right - common.left) * (common.bottom - common.top);
            if (area > found.area) {
                found.area = area;
                found.best = monitor;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.best ? search.best : nearest;
}

// The presentation surface for a client area whose Screen pixels span
// `scale` device pixels, holding the whole Screen as it stands: a window
// that is made or rescaled shows the current frame at once.
void prepareSurface(int scale) {
    factor = scale;
    surface.assign(static_cast<std::size_t>(screen->width) * static_cast<std::size_t>(screen->height) *
                       static_cast<std::size_t>(factor * factor),
                   0xFF000000u);
}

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

// Copies Screen lines first..last of the surface 1:1 into the client area,
// at the Screen's place in a full-screen display. GDI clips them by the
// windows that cover ours. Each line is f rows of device pixels: an exact
// copy, with no stretching and no smoothing.
void showSurface(HDC dc, int first, int last) {
    const int width = screen->width * factor;
    const int rows = (last - first + 1) * factor;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -rows;  // top line first, as the Screen
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    const std::uint32_t* band = surface.data() + static_cast<std::size_t>(first) * static_cast<std::size_t>(factor) *
                                                     static_cast<std::size_t>(width);
    SetDIBitsToDevice(dc, 0, offsetY + first * factor, static_cast<DWORD>(width), static_cast<DWORD>(rows), 0, 0, 0,
                      static_cast<UINT>(rows), band, &format, DIB_RGB_COLORS);
}

void showSurface(HDC dc) { showSurface(dc, 0, screen->height - 1); }

// Line y of the Screen into the surface: f rows of f pixels for each of its
// pixels.
void convertLine(int y) {
    const auto width = static_cast<std::size_t>(screen->width) * static_cast<std::size_t>(factor);
    std::uint32_t* row = surface.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(factor) * width;
    if (factor == 1) {
        screenLineToPixels(*screen, y, row, screen->width);
        return;
    }
    line.resize(static_cast<std::size_t>(screen->width));
    screenLineToPixels(*screen, y, line.data(), screen->width);
    widenBlock(line.data(), screen->width, factor, row, static_cast<std::ptrdiff_t>(width * 4));
}

// The client area's size for the current f, and the pointer's scale with it.
void takeFactor(int scale) {
    prepareSurface(scale);
    for (int y = 0; y < screen->height; ++y) convertLine(y);
    clientWidth = screen->width * factor;
    clientHeight = screen->height * factor;
    setPointerFactor(factor);
}

// Alt with Enter: a system key-down of Enter with the Alt bit of the message.
bool isFullScreenKey(UINT message, WPARAM wParam, LPARAM lParam) {
    return message == WM_SYSKEYDOWN && wParam == VK_RETURN && (lParam & (LPARAM{1} << 29)) != 0;
}

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages for a window on its way out, or before the handle is known,
    // get Windows' own handling alone.
    if (hwnd != window || !screen) return DefWindowProcW(hwnd, message, wParam, lParam);
    notePointer(hwnd, clientWidth / factor, clientHeight / factor);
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
        case WM_GETDPISCALEDSIZE: {
            // Before a change of DPI: the frame that the new DPI's f needs,
            // so that the rectangle Windows suggests next is that one.
            if (windowFullScreen()) break;
            const UINT newDpi = static_cast<UINT>(wParam);
            const int scale = scaleFactorFor(desktopAt(newDpi, monitorOfDpi(newDpi)));
            const RECT frame = frameAround(screen->width * scale, screen->height * scale, newDpi);
            auto* size = reinterpret_cast<SIZE*>(lParam);
            size->cx = frame.right - frame.left;
            size->cy = frame.bottom - frame.top;
            return TRUE;
        }
        case WM_DPICHANGED: {
            // The window takes the new DPI, with its frame's corner where
            // Windows suggests. Full screen, a Screen pixel stays a device
            // pixel, and the place is the full-screen window's.
            if (windowFullScreen()) {
                desktopScaleChanged();
                return 0;
            }
            const auto& suggested = *reinterpret_cast<const RECT*>(lParam);
            dpiNow = HIWORD(wParam);
            dpiMonitor = monitorOfDpi(dpiNow);
            desktopScaleChanged(Point{suggested.left, suggested.top});
            dpiMonitor = nullptr;
            return 0;
        }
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
    lookUpDpiFunctions();
    screen = &target;
    title = wide(caption);
    prepareSurface(1);
    setPointerFactor(1);
    return true;
}

void finish() {
    timeEndPeriod(kTimerResolution);
    if (shcore) FreeLibrary(shcore);
    shcore = nullptr;
    dpi = {};
}

bool screenSaverEnabled() {
    BOOL active = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    return active != FALSE;
}

void setScreenSaverEnabled(bool enabled) {
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, enabled ? TRUE : FALSE, nullptr, 0);
}

Area desktopArea() { return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// Where the window is; before there is one, the primary monitor, where the
// first window opens.
DesktopScale desktopScale() {
    if (window && !windowFullScreen())
        return desktopAt(dpiNow, dpiMonitor ? dpiMonitor : MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
    const HMONITOR primary = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    return desktopAt(monitorDpi(primary), primary);
}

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
    // The DPI of the monitor that the window will be on; the client area is
    // exactly the Screen at the display thread's f.
    dpiNow = monitorDpi(MonitorFromPoint({frameCorner.x, frameCorner.y}, MONITOR_DEFAULTTOPRIMARY));
    takeFactor(windowScale());
    // The frame's top-left corner, not the client area's, lands on the point.
    const RECT frame = frameAround(clientWidth, clientHeight, dpiNow);
    window = CreateWindowExW(0, kWindowClass, title.c_str(), kWindowedStyle | WS_VISIBLE, frameCorner.x, frameCorner.y,
                             frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (!window) return false;
    offsetY = 0;
    // The window may have come to a monitor of another DPI than the one its
    // corner was taken for: it takes that DPI where it stands.
    if (const UINT shownDpi = windowDpi(window); shownDpi != dpiNow) {
        dpiNow = shownDpi;
        RECT now{};
        GetWindowRect(window, &now);
        desktopScaleChanged(Point{now.left, now.top});
    }
    return broughtForward();
}

// In place, as Windows expects inside WM_DPICHANGED: the client area is the
// Screen at the display thread's new f, in the frame of the window's DPI,
// its corner at the point; the surface holds the whole Screen at once.
bool rescaleWindowed(Point frameCorner) {
    if (!window) return false;
    takeFactor(windowScale());
    const RECT frame = frameAround(clientWidth, clientHeight, dpiNow);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    if (!SetWindowPos(window, nullptr, frameCorner.x, frameCorner.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE))
        return false;
    // A window system that draws the frame at another DPI than the one it
    // gave the window (Wine draws it at its own) leaves the client area off
    // by the difference: the frame grows or shrinks by it.
    RECT client{};
    if (GetClientRect(window, &client) && (client.right != clientWidth || client.bottom != clientHeight))
        SetWindowPos(window, nullptr, 0, 0, width + clientWidth - client.right, height + clientHeight - client.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window, nullptr, FALSE);
    return true;
}

bool openFullScreen(const DisplayMode& wanted, bool withRefreshRate) {
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsA(nullptr, static_cast<DWORD>(wanted.index), &mode)) return false;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | (withRefreshRate ? DM_DISPLAYFREQUENCY : 0);
    if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) return false;
    displayModeChanged = true;
    prepareSurface(1);
    for (int y = 0; y < screen->height; ++y) convertLine(y);
    setPointerFactor(1);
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
// band of the surface from the first marked line to the last. A pass whose
// Screen the window already shows never gets here, and one with no line
// marked copies nothing: WM_PAINT repaints from the surface whatever the
// window lost meanwhile.
bool presentLines() {
    if (!window) return false;
    const auto& marks = screen->changedLines;
    const auto firstMark = std::find_if(marks.begin(), marks.end(), [](std::uint8_t m) { return m != 0; });
    if (firstMark == marks.end()) return true;
    const int first = static_cast<int>(firstMark - marks.begin());
    const int last = static_cast<int>(marks.rend() - std::find_if(marks.rbegin(), marks.rend(),
                                                                  [](std::uint8_t m) { return m != 0; })) - 1;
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
    for (int y = first; y <= last; ++y) {
        if (!screen->changedLines[static_cast<std::size_t>(y)]) continue;
        screen->changedLines[static_cast<std::size_t>(y)] = 0;
        convertLine(y);
    }
    showSurface(dc, first, last);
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
    .desktopScale = desktopScale,
    .beginInput = beginInput,
    .endInput = endInput,
    .releaseMouseButtons = releaseMouseButtons,
    .displayModes = displayModes,
    .openWindowed = openWindowed,
    .rescaleWindowed = rescaleWindowed,
    .openFullScreen = openFullScreen,
    .openError = openError,
    .framePosition = framePosition,
    .destroyWindow = destroyWindow,
    .presentLines = presentLines,
    .handleMessages = handleMessages,
};

}  // namespace win32
}  // namespace pizzadrop::display
