// The display thread: it owns a user32 window, presents the Screen through
// GDI every 10 ms and handles every window message. A window belongs to the
// thread that made it: its messages arrive only while that thread asks for
// them, so every message is handled inside a presentation pass, under the
// Screen lock, or inside the thread's own set-up and teardown, which hold the
// lock too.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <vector>

#include "display/display_thread.h"
#include "input/input.h"
#include "input/input_events.h"
#include "input/win32/win32_events.h"

namespace pizzadrop {
namespace display {
namespace {

constexpr DWORD kPassInterval = 10;  // milliseconds between presentation passes
// Full-screen heights tried after the Screen's own, each with 32 then 24 bits.
constexpr int kFullScreenHeights[] = {240, 480, 600, 768, 1024};
constexpr UINT kTimerResolution = 1;  // ms: the scene's 18 ms pause must not become two 15.6 ms ticks
constexpr wchar_t kWindowClass[] = L"PizzadropScreen";
// A caption, a window menu, minimise and maximise boxes, no sizing border.
constexpr DWORD kWindowedStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD kFullScreenStyle = WS_POPUP;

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
std::wstring title;
int refreshRate = 0;

// Under the Screen lock.
bool windowActive = false;

// The display thread's own.
HWND window = nullptr;
int offsetY = 0;  // of the Screen in a full-screen display
int clientWidth = 0;
int clientHeight = 0;
bool fullScreen = false;
bool displayModeChanged = false;  // full screen set a mode that must be put back
bool focused = true;
bool minimised = false;
BOOL screenSaverWasActive = FALSE;
Point rememberedPosition;
// The presentation surface: the Screen's last presented frame as 32-bit
// pixels, top line first, copied 1:1 into the client area.
std::vector<std::uint32_t> surface;
BITMAPINFO surfaceFormat{};

void finishStart(Start result, const char* error = "") {
    const std::lock_guard hold(startMutex);
    start = result;
    startError = error;
    startChanged.notify_all();
}

int floorHalf(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

std::wstring wide(const std::string& text) {
    // The caption came from the program's path in the system's code page.
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(std::max(n, 1)), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), n);
    out.resize(out.size() - 1);
    return out;
}

// Exactly the Screen's width, its height or the next larger of the listed
// ones, 32 bits before 24.
bool findFullScreenMode(DEVMODEA& found) {
    std::vector<int> heights{screen->height};
    for (const int h : kFullScreenHeights)
        if (h > screen->height) heights.push_back(h);
    for (const int height : heights) {
        for (const DWORD bits : {32u, 24u}) {
            DEVMODEA mode{};
            mode.dmSize = sizeof mode;
            for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i) {
                if (static_cast<int>(mode.dmPelsWidth) == screen->width &&
                    static_cast<int>(mode.dmPelsHeight) == height && mode.dmBitsPerPel == bits &&
                    (refreshRate == 0 || static_cast<int>(mode.dmDisplayFrequency) == refreshRate)) {
                    found = mode;
                    found.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL |
                                     (refreshRate != 0 ? DM_DISPLAYFREQUENCY : 0);
                    return true;
                }
            }
        }
    }
    return false;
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

// The window's frame corner, for coming back to it after full screen.
Point framePosition() {
    RECT frame{};
    GetWindowRect(window, &frame);
    return {frame.left, frame.top};
}

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

bool registerWindowClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS | CS_OWNDC;  // double clicks count as presses
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));        // IDI_APPLICATION
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));    // IDC_ARROW
    windowClass.hbrBackground = nullptr;  // the system erases nothing
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool openWindow() {
    if (fullScreen) {
        DEVMODEA mode{};
        if (!findFullScreenMode(mode)) return false;
        if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) return false;
        displayModeChanged = true;
        clientWidth = static_cast<int>(mode.dmPelsWidth);
        clientHeight = static_cast<int>(mode.dmPelsHeight);
        window = CreateWindowExW(WS_EX_TOPMOST, kWindowClass, title.c_str(), kFullScreenStyle | WS_VISIBLE, 0, 0,
                                 clientWidth, clientHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!window) return false;
        offsetY = (clientHeight - screen->height) / 2;
    } else {
        // The frame is sized so that the client area is exactly the Screen,
        // and its top-left corner, not the client area's, lands on the
        // remembered position.
        RECT frame{0, 0, screen->width, screen->height};
        AdjustWindowRect(&frame, kWindowedStyle, FALSE);
        clientWidth = screen->width;
        clientHeight = screen->height;
        window = CreateWindowExW(0, kWindowClass, title.c_str(), kWindowedStyle | WS_VISIBLE, rememberedPosition.x,
                                 rememberedPosition.y, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!window) return false;
        offsetY = 0;
    }
    SetForegroundWindow(window);
    SetFocus(window);
    return presentable(window);
}

// Copies line y of the Screen into the surface, as 32-bit pixels.
void convertLine(int y) {
    const std::uint8_t* source = screen->pixels.data() + static_cast<std::size_t>(y) * screen->pitch;
    std::uint32_t* target = surface.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(screen->width);
    switch (screen->bytesPerPixel) {
        case 4:
            std::memcpy(target, source, static_cast<std::size_t>(screen->width) * 4);
            break;
        case 2:
            for (int x = 0; x < screen->width; ++x) {
                const unsigned p = static_cast<unsigned>(source[2 * x] | source[2 * x + 1] << 8);
                const bool five = screen->depth == 15;
                const unsigned r = five ? (p >> 10 & 31) * 255 / 31 : (p >> 11 & 31) * 255 / 31;
                const unsigned g = five ? (p >> 5 & 31) * 255 / 31 : (p >> 5 & 63) * 255 / 63;
                const unsigned b = (p & 31) * 255 / 31;
                target[x] = 0xFF000000u | r << 16 | g << 8 | b;
            }
            break;
        default:
            // Palette pixels show through the Screen's colour table (0x00BBGGRR).
            for (int x = 0; x < screen->width; ++x) {
                const std::uint32_t e = screen->palette[source[x] & screen->colourMask];
                target[x] = 0xFF000000u | (e & 0xFF) << 16 | (e & 0xFF00) | (e >> 16 & 0xFF);
            }
            break;
    }
}

// Copies the whole surface 1:1 into the client area, at the Screen's place in
// a full-screen display. GDI clips it by the windows that cover ours.
void showSurface(HDC dc) {
    SetDIBitsToDevice(dc, 0, offsetY, static_cast<DWORD>(screen->width), static_cast<DWORD>(screen->height), 0, 0, 0,
                      static_cast<UINT>(screen->height), surface.data(), &surfaceFormat, DIB_RGB_COLORS);
}

// Copies the marked lines into the surface, clears the marks and shows the
// surface. A pass whose Screen the window already shows never gets here:
// WM_PAINT repaints from the surface whatever the window lost meanwhile.
void presentMarkedLines() {
    if (!window) return;
    for (int y = 0; y < screen->height; ++y) {
        if (!screen->changedLines[static_cast<std::size_t>(y)]) continue;
        screen->changedLines[static_cast<std::size_t>(y)] = 0;
        convertLine(y);
    }
    HDC dc = GetDC(window);
    if (!dc) return;
    showSurface(dc);
    ReleaseDC(window, dc);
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
        case WM_ACTIVATE:
            // No default handling; the keyboard's focus comes with activation.
            focused = LOWORD(wParam) != WA_INACTIVE;
            minimised = HIWORD(wParam) != 0;
            if (focused) SetFocus(hwnd);
            activationChanged();
            return 0;
        case WM_SIZE:
            if (wParam == SIZE_MINIMIZED || (wParam == SIZE_RESTORED && minimised)) {
                minimised = wParam == SIZE_MINIMIZED;
                activationChanged();
            }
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
                    if (!windowActive) break;
                    switchFullScreen();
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
                if (!windowActive) break;
                switchFullScreen();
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

void presentationPass() {
    const std::lock_guard hold(lock);
    if ((!fullScreen || windowActive) && !passSkips(*screen)) presentMarkedLines();
    // Dragging the window by its caption or holding its menu open runs inside
    // one of these messages: the lock stays held until the user lets go.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void displayMain(bool startFullScreen) {
    if (!registerWindowClass()) {
        finishStart(Start::Failed, "cannot register the window class");
        return;
    }
    timeBeginPeriod(kTimerResolution);
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &screenSaverWasActive, 0);
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);

    rememberedPosition = {floorHalf(GetSystemMetrics(SM_CXSCREEN) - screen->width),
                          floorHalf(GetSystemMetrics(SM_CYSCREEN) - screen->height)};
    fullScreen = startFullScreen;
    surface.assign(static_cast<std::size_t>(screen->width) * static_cast<std::size_t>(screen->height), 0xFF000000u);
    surfaceFormat = {};
    surfaceFormat.bmiHeader.biSize = sizeof surfaceFormat.bmiHeader;
    surfaceFormat.bmiHeader.biWidth = screen->width;
    surfaceFormat.bmiHeader.biHeight = -screen->height;  // top line first, as the Screen
    surfaceFormat.bmiHeader.biPlanes = 1;
    surfaceFormat.bmiHeader.biBitCount = 32;
    surfaceFormat.bmiHeader.biCompression = BI_RGB;

    bool opened = false;
    {
        // The window's first messages arrive while it is made.
        const std::lock_guard hold(lock);
        beginWindowInput();
        focused = true;
        minimised = false;
        opened = openWindow();
        if (opened) {
            focused = true;
            minimised = false;
            windowActive = true;
        } else {
            destroyWindow();
            endWindowInput();
        }
    }
    if (!opened) {
        SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, static_cast<UINT>(screenSaverWasActive), nullptr, 0);
        timeEndPeriod(kTimerResolution);
        finishStart(Start::Failed, "no usable window");
        return;
    }
    finishStart(Start::Ready);

    while (running.load()) {
        Sleep(kPassInterval);
        presentationPass();
    }

    {
        const std::lock_guard hold(lock);
        windowActive = false;
        endWindowInput();
        destroyWindow();
    }
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, static_cast<UINT>(screenSaverWasActive), nullptr, 0);
    timeEndPeriod(kTimerResolution);
}

}  // namespace

std::mutex& screenLock() { return lock; }

bool startDisplayThread(Screen& target, const std::string& caption, bool startFullScreen, int rate,
                        std::string& error) {
    screen = &target;
    title = wide(caption);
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
