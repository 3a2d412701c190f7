// The Win32 window as Windows sees it, and its messages as they arrive: the
// frame, the class and the caption; the close request, keys, characters,
// the pointer, activation and full-screen requests, posted to the window and
// handled by the display thread's passes.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "input/input.h"
#include "input/input_events.h"
#include "timing/timing.h"

namespace pizzadrop {
namespace {

constexpr wchar_t kWindowClass[] = L"PizzadropScreen";
constexpr LPARAM kAltBit = LPARAM{1} << 29;
constexpr LPARAM kExtendedBit = LPARAM{1} << 24;

int floorHalf(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

// This process's window: tests run side by side, each with its own.
HWND toyWindow() {
    for (HWND w = FindWindowExW(nullptr, nullptr, kWindowClass, nullptr); w;
         w = FindWindowExW(nullptr, w, kWindowClass, nullptr)) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (process == GetCurrentProcessId()) return w;
    }
    return nullptr;
}

// Waits, for at most a few seconds, until the condition holds; whether it
// does is what the test looks at.
template <typename Condition>
bool eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        pause(10);
    }
    return true;
}

// Every key string waiting, once the display thread has handled what was
// posted before: a marker message posted last comes back as its key.
std::vector<std::string> keysAfterPasses(HWND window) {
    PostMessageW(window, WM_CHAR, '~', 1);
    std::vector<std::string> keys;
    eventually([&] {
        for (KeyString key = readKey(); key.length != 0 || keyQueue().readIndex != keyQueue().writeIndex;
             key = readKey()) {
            const std::string bytes(reinterpret_cast<const char*>(key.bytes), key.length);
            if (bytes == "~") return true;
            keys.push_back(bytes);
        }
        return false;
    });
    return keys;
}

// The window that holds the pointer on the window's own thread.
HWND captureOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndCapture;
}

bool noFullScreenMode() {
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i)
        if (mode.dmPelsWidth == 415) return false;
    return true;
}

class Win32Window : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0) << screenError();
        window_ = toyWindow();
        ASSERT_NE(window_, nullptr);
        while (readKey().length != 0 || keyQueue().readIndex != keyQueue().writeIndex) {
        }
    }
    void TearDown() override {
        closeScreen();
        EXPECT_EQ(toyWindow(), nullptr);  // the window goes with the Screen
    }
    HWND window_ = nullptr;
};

TEST_F(Win32Window, IsFramedPlacedAndCaptionedAsTheToyAsks) {
    RECT client{};
    ASSERT_TRUE(GetClientRect(window_, &client));
    EXPECT_EQ(client.right - client.left, 415);
    EXPECT_EQ(client.bottom - client.top, 600);

    // The frame's corner, not the client area's, on the point worked out
    // from the Screen's size alone.
    RECT frame{};
    ASSERT_TRUE(GetWindowRect(window_, &frame));
    EXPECT_EQ(frame.left, floorHalf(GetSystemMetrics(SM_CXSCREEN) - 415));
    EXPECT_EQ(frame.top, floorHalf(GetSystemMetrics(SM_CYSCREEN) - 600));

    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
    for (const DWORD wanted : {DWORD{WS_CAPTION}, DWORD{WS_SYSMENU}, DWORD{WS_MINIMIZEBOX}, DWORD{WS_MAXIMIZEBOX},
                               DWORD{WS_VISIBLE}})
        EXPECT_EQ(style & wanted, wanted) << std::hex << wanted;
    EXPECT_EQ(style & WS_THICKFRAME, 0u);  // no sizing border
    EXPECT_EQ(GetMenu(window_), nullptr);

    EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrW(window_, GCLP_HICON)), LoadIconA(nullptr, IDI_APPLICATION));
    EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrW(window_, GCLP_HCURSOR)), LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(GetClassLongPtrW(window_, GCLP_HBRBACKGROUND), 0);  // the system erases nothing
    EXPECT_NE(GetClassLongPtrW(window_, GCL_STYLE) & CS_DBLCLKS, 0);

    char caption[128] = {};
    GetWindowTextA(window_, caption, sizeof caption);
    EXPECT_STREQ(caption, "display_test");  // this program's file, without its folder and extension
}

bool screenSaverActive() {
    BOOL active = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    return active != FALSE;
}

// The screen saver is off while the Screen is open, and back as it was after.
TEST(Win32ScreenSaver, IsOffWhileTheScreenIsOpenAndBackAsItWasAfter) {
    // Under Wine the setting is the X server's once the display driver is
    // loaded, which the first window does: a first Screen loads it.
    ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0) << screenError();
    closeScreen();
    const bool before = screenSaverActive();
    for (const BOOL setting : {TRUE, FALSE, static_cast<BOOL>(before)}) {
        SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, static_cast<UINT>(setting), nullptr, 0);
        ASSERT_EQ(screenSaverActive(), setting != FALSE);
        ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0) << screenError();
        EXPECT_FALSE(screenSaverActive()) << setting;
        closeScreen();
        EXPECT_EQ(screenSaverActive(), setting != FALSE) << setting;
    }
}

TEST_F(Win32Window, MessagesBecomeKeysAndTheWindowStays) {
    const struct {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::vector<std::string> keys;
    } cases[] = {
        {"close box", WM_CLOSE, 0, 0, {"\xFFk"}},
        {"Close in the window menu", WM_SYSCOMMAND, SC_CLOSE, 0, {"\xFFk"}},
        {"F1", WM_KEYDOWN, VK_F1, 1, {"\xFF;"}},
        {"F1 held for three repeats", WM_KEYDOWN, VK_F1, 3, {"\xFF;", "\xFF;", "\xFF;"}},
        {"Up", WM_KEYDOWN, VK_UP, 1 | kExtendedBit, {"\xFFH"}},
        {"keypad 5 with Num Lock off", WM_KEYDOWN, VK_CLEAR, 1, {"\xFFL"}},
        {"Escape's character", WM_CHAR, 27, 1, {"\x1B"}},
        {"e acute", WM_CHAR, 0xE9, 1, {"\x82"}},
        {"a character twice", WM_CHAR, 'z', 2, {"z", "z"}},
        {"euro", WM_CHAR, 0x20AC, 1, {"?"}},
        {"a character beyond U+FFFF in two halves", WM_CHAR, 0xD83C, 1, {}},
        {"its second half", WM_CHAR, 0xDF55, 1, {"?"}},
        {"Alt+F4", WM_SYSKEYDOWN, VK_F4, 1 | kAltBit, {}},
        {"Alt+F1", WM_SYSKEYDOWN, VK_F1, 1 | kAltBit, {}},
        {"F10", WM_SYSKEYDOWN, VK_F10, 1, {}},
        {"a key released", WM_KEYUP, VK_F1, 1, {}},
    };
    for (const auto& c : cases) {
        PostMessageW(window_, c.message, c.wParam, c.lParam);
        EXPECT_EQ(keysAfterPasses(window_), c.keys) << c.name;
        EXPECT_EQ(toyWindow(), window_) << c.name;
    }
}

TEST_F(Win32Window, PointerButtonsWheelAndActivation) {
    RECT client{};
    GetClientRect(window_, &client);
    POINT centre{200, 300};
    ClientToScreen(window_, &centre);
    SetCursorPos(centre.x, centre.y);
    PostMessageW(window_, WM_ACTIVATE, WA_ACTIVE, 0);
    PostMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(200, 300));
    PostMessageW(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 300));
    PostMessageW(window_, WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON2, XBUTTON2), MAKELPARAM(200, 300));
    // Each wheel message counts one step, whatever its amount.
    for (const short delta : {120, 360, 1}) PostMessageW(window_, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), 0);
    PostMessageW(window_, WM_MOUSEHWHEEL, MAKEWPARAM(0, -120), 0);
    keysAfterPasses(window_);

    int x, y, wheel, buttons, clip;
    ASSERT_EQ(getMouse(&x, &y, &wheel, &buttons, &clip), 0) << "the pointer in the active window";
    EXPECT_EQ((std::array{x, y, wheel, buttons, clip}), (std::array{200, 300, 3, 1 | 16, 0}));
    EXPECT_EQ(captureOf(window_), window_);  // the pointer is held for the held button

    PostMessageW(window_, WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), MAKELPARAM(200, 300));
    PostMessageW(window_, WM_LBUTTONUP, 0, MAKELPARAM(200, 300));
    keysAfterPasses(window_);
    EXPECT_EQ(getMouse(&x, &y, &wheel, &buttons, &clip), 0);
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(captureOf(window_), nullptr);

    // A double click's second press holds its button like the first.
    PostMessageW(window_, WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(200, 300));
    PostMessageW(window_, WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(200, 300));
    keysAfterPasses(window_);
    EXPECT_EQ(getMouse(&x, &y, &wheel, &buttons, &clip), 0);
    EXPECT_EQ(buttons, 2 | 4);
    PostMessageW(window_, WM_RBUTTONUP, 0, MAKELPARAM(200, 300));
    PostMessageW(window_, WM_MBUTTONUP, 0, MAKELPARAM(200, 300));
    keysAfterPasses(window_);
    EXPECT_EQ(getMouse(&x, &y, &wheel, &buttons, &clip), 0);
    EXPECT_EQ(buttons, 0);
    lockScreen();
    EXPECT_EQ(mouseState().horizontalWheel, -1);
    unlockScreen(1, 0);

    // Deactivated: nothing to report, and a held button is forgotten.
    PostMessageW(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 300));
    PostMessageW(window_, WM_ACTIVATE, WA_INACTIVE, 0);
    keysAfterPasses(window_);
    EXPECT_EQ(getMouse(&x, &y, &wheel, &buttons, &clip), 1);
    EXPECT_EQ((std::array{x, y, wheel, buttons, clip}), (std::array{-1, -1, -1, -1, -1}));
    PostMessageW(window_, WM_ACTIVATE, WA_ACTIVE, 0);
    keysAfterPasses(window_);
    EXPECT_EQ(getMouse(&x, &y, &wheel, &buttons, &clip), 0);
    EXPECT_EQ(buttons, 0);

    // Over the caption, outside the client area: nothing to report.
    POINT caption{200, -5};
    ClientToScreen(window_, &caption);
    SetCursorPos(caption.x, caption.y);
    PostMessageW(window_, WM_NCMOUSEMOVE, HTCAPTION, MAKELPARAM(caption.x, caption.y));
    keysAfterPasses(window_);
    EXPECT_EQ(getMouse(&x, &y, &wheel, &buttons, &clip), 1);
}

// What the window's client area shows, read back through GDI as 32-bit
// pixels, top line first.
std::vector<std::uint32_t> shownPixels(HWND window) {
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = 415;
    format.bmiHeader.biHeight = -600;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC windowDc = GetDC(window);
    HDC memoryDc = CreateCompatibleDC(windowDc);
    HBITMAP bitmap = CreateDIBSection(memoryDc, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memoryDc, bitmap);
    BitBlt(memoryDc, 0, 0, 415, 600, windowDc, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* first = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> pixels(first, first + 415 * 600);
    SelectObject(memoryDc, old);
    DeleteObject(bitmap);
    DeleteDC(memoryDc);
    ReleaseDC(window, windowDc);
    for (std::uint32_t& p : pixels) p &= 0xFFFFFFu;  // the top byte is never shown
    return pixels;
}

// A frame reaches the client area exactly: every line, in its place, red,
// green and blue as they are; a repaint shows it again.
TEST_F(Win32Window, ShowsTheScreenPixelForPixel) {
    std::vector<std::uint32_t> frame(415 * 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 415; ++x)
            frame[static_cast<std::size_t>(y * 415 + x)] =
                static_cast<std::uint32_t>((x * 7 + y) & 0xFF) << 16 | static_cast<std::uint32_t>(y & 0xFF) << 8 |
                static_cast<std::uint32_t>((x ^ y) & 0xFF);
    lockScreen();
    auto* pixels = reinterpret_cast<std::uint32_t*>(openedScreen()->pixels.data());
    for (std::size_t i = 0; i < frame.size(); ++i) pixels[i] = 0xAB000000u | frame[i];
    screenWritten();  // else a pass that knows the window shows the Screen may skip it
    unlockScreen(-1, -1);
    EXPECT_TRUE(eventually([&] { return shownPixels(window_) == frame; }));

    InvalidateRect(window_, nullptr, FALSE);  // as when uncovered
    keysAfterPasses(window_);
    EXPECT_EQ(shownPixels(window_), frame);
}

// A change of DPI (here to the display's own, where f stays 1): the window
// takes the corner of the rectangle that Windows suggests, with its client
// area exactly the Screen whatever size the suggestion had, and shows the
// whole Screen afresh, lines that no pass was asked to copy included.
TEST_F(Win32Window, AChangeOfDpiTakesTheSuggestedCornerKeepsTheClientAreaExactAndRedrawsEverything) {
    std::vector<std::uint32_t> frame(415 * 600);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFFu;
    EXPECT_TRUE(eventually([&] { return shownPixels(window_) == std::vector<std::uint32_t>(frame.size(), 0); }));
    lockScreen();
    auto* pixels = reinterpret_cast<std::uint32_t*>(openedScreen()->pixels.data());
    std::copy(frame.begin(), frame.end(), pixels);
    screenWritten();
    unlockScreen(1, 0);  // written, no line marked
    keysAfterPasses(window_);
    ASSERT_NE(shownPixels(window_), frame) << "a pass copied lines that were not marked";

    HDC screenDc = GetDC(nullptr);
    const auto dpi = static_cast<WORD>(GetDeviceCaps(screenDc, LOGPIXELSX));
    ReleaseDC(nullptr, screenDc);
    RECT suggested{100, 50, 100 + 300, 50 + 200};
    SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    RECT placed{}, client{};
    EXPECT_TRUE(eventually([&] {
        GetWindowRect(window_, &placed);
        return placed.left == 100 && placed.top == 50;
    })) << placed.left << ", " << placed.top;
    ASSERT_TRUE(GetClientRect(window_, &client));
    EXPECT_EQ(client.right, 415);
    EXPECT_EQ(client.bottom, 600);
    EXPECT_TRUE(eventually([&] { return shownPixels(window_) == frame; }));
}

// The frame that Windows draws around a client area of that size at that DPI.
SIZE frameAround(int width, int height, UINT dpi) {
    using Adjust = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    const auto adjust = reinterpret_cast<Adjust>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    const auto style = static_cast<DWORD>(WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    RECT frame{0, 0, width, height};
    if (!adjust || !adjust(&frame, style, FALSE, 0, dpi)) {
        frame = {0, 0, width, height};
        AdjustWindowRectEx(&frame, style, FALSE, 0);
    }
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// The DPI goes 96 -> 192 -> 288 -> 96, on a display that the window fits
// at 300 %: f follows it, 1, 2, 3 and back to 1, with no rounding or work
// area in the way, so that each step shows. The window takes the corner that
// Windows suggests at each step, its client area exactly the Screen at the
// new f (under Wine too, which draws the frame at its own DPI whatever the
// window was told), and shows the whole Screen in f x f blocks. Before each
// change, WM_GETDPISCALEDSIZE answers with the frame that the new f needs.
TEST_F(Win32Window, AChangeOfDpiChangesTheFactorInPlace) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor));
    const SIZE atThreeTimes = frameAround(415 * 3, 600 * 3, 288);
    if (monitor.rcWork.right - monitor.rcWork.left < atThreeTimes.cx ||
        monitor.rcWork.bottom - monitor.rcWork.top < atThreeTimes.cy)
        GTEST_SKIP() << "the window does not fit this display at 300 %";

    std::vector<std::uint32_t> frame(415 * 600);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFFu;
    lockScreen();
    auto* pixels = reinterpret_cast<std::uint32_t*>(openedScreen()->pixels.data());
    std::copy(frame.begin(), frame.end(), pixels);
    screenWritten();
    unlockScreen(-1, -1);
    EXPECT_TRUE(eventually([&] { return shownPixels(window_) == frame; }));

    const struct {
        UINT dpi;
        int factor;
        POINT corner;
    } steps[] = {{192, 2, {40, 30}}, {288, 3, {-20, 10}}, {96, 1, {300, 200}}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.dpi);
        SIZE asked{};
        SendMessageW(window_, WM_GETDPISCALEDSIZE, step.dpi, reinterpret_cast<LPARAM>(&asked));
        const SIZE wanted = frameAround(415 * step.factor, 600 * step.factor, step.dpi);
        EXPECT_EQ(asked.cx, wanted.cx);
        EXPECT_EQ(asked.cy, wanted.cy);

        // A suggestion of another size: the client area is the Screen at f all the same.
        RECT suggested{step.corner.x, step.corner.y, step.corner.x + 500, step.corner.y + 400};
        SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(step.dpi, step.dpi), reinterpret_cast<LPARAM>(&suggested));
        RECT placed{}, client{};
        ASSERT_TRUE(GetWindowRect(window_, &placed));
        EXPECT_EQ(placed.left, step.corner.x);
        EXPECT_EQ(placed.top, step.corner.y);
        ASSERT_TRUE(GetClientRect(window_, &client));
        EXPECT_EQ(client.right, 415 * step.factor);
        EXPECT_EQ(client.bottom, 600 * step.factor);
        // Each Screen pixel an f x f block: the pixel at (x, y) of the Screen
        // fills device pixels (f x .. f x + f - 1, f y .. f y + f - 1).
        EXPECT_TRUE(eventually([&] {
            HDC dc = GetDC(window_);
            bool blocks = dc != nullptr;
            for (const POINT at : {POINT{0, 0}, POINT{414, 599}, POINT{207, 300}}) {
                const std::uint32_t want = frame[static_cast<std::size_t>(at.y * 415 + at.x)];
                for (int dy = 0; blocks && dy < step.factor; ++dy)
                    for (int dx = 0; blocks && dx < step.factor; ++dx) {
                        const COLORREF c = GetPixel(dc, at.x * step.factor + dx, at.y * step.factor + dy);
                        const std::uint32_t shown = GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
                        blocks = shown == want;
                    }
            }
            if (dc) ReleaseDC(window_, dc);
            return blocks;
        }));
    }
}

// Screens of fewer bits show their pixels as the colours they stand for:
// 16 and 15 bits with each channel's full range, palette pixels through the
// Screen's colour table (0x00BBGGRR).
TEST(Win32WindowDepths, ShowEachPixelAsItsColour) {
    const struct {
        int depth;
        std::vector<std::uint16_t> pixels;  // the first pixels of line 0, as stored
        std::vector<std::uint32_t> shown;
    } cases[] = {
        {16, {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000}, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0}},
        {15, {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x8000}, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0}},  // the top bit is no colour
        {8, {0, 1, 2, 255}, {0x030201, 0x0000FF, 0xFF0000, 0x102030}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        ASSERT_EQ(openScreen(415, 600, c.depth, 0, 0, 0), 0) << screenError();
        lockScreen();
        Screen& screen = *openedScreen();
        screen.palette[0] = 0x010203;
        screen.palette[1] = 0xFF0000;
        screen.palette[2] = 0x0000FF;
        screen.palette[255] = 0x302010;
        for (std::size_t i = 0; i < c.pixels.size(); ++i) {
            if (screen.bytesPerPixel == 2) {
                std::memcpy(screen.pixels.data() + 2 * i, &c.pixels[i], 2);
            } else {
                screen.pixels[i] = static_cast<std::uint8_t>(c.pixels[i]);
            }
        }
        screenWritten();
        unlockScreen(0, 0);
        const HWND window = toyWindow();
        std::vector<std::uint32_t> shown;
        eventually([&] {
            const std::vector<std::uint32_t> all = shownPixels(window);
            shown.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.shown.size()));
            return shown == c.shown;
        });
        EXPECT_EQ(shown, c.shown);
        closeScreen();
    }
}

TEST_F(Win32Window, FullScreenRequestsWithoutAModeRebuildTheWindowWhereItWas) {
    if (!noFullScreenMode()) GTEST_SKIP() << "this display has a 415-pixel-wide mode";
    PostMessageW(window_, WM_ACTIVATE, WA_ACTIVE, 0);
    keysAfterPasses(window_);
    // Moved away from where it opened: it comes back where the user left it.
    SetWindowPos(window_, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT before{};
    ASSERT_TRUE(eventually([&] {
        GetWindowRect(window_, &before);
        return before.left == 100 && before.top == 50;
    }));

    const struct {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } requests[] = {
        {"Alt+Enter", WM_SYSKEYDOWN, VK_RETURN, 1 | kAltBit},
        {"the maximise box", WM_SYSCOMMAND, SC_MAXIMIZE, 0},
    };
    for (const auto& r : requests) {
        HWND old = toyWindow();
        PostMessageW(old, r.message, r.wParam, r.lParam);
        ASSERT_TRUE(eventually([&] { return toyWindow() != nullptr && toyWindow() != old; })) << r.name;
        EXPECT_FALSE(IsWindow(old)) << r.name;
        // The new window is found as soon as it exists, before its creation
        // has placed it: a message posted to it comes back only once the
        // display thread has finished building it.
        // Then, under Wine, the place it reports follows what X reports
        // while the window manager frames it: on a busy machine it was once
        // read with its client area at the screen's corner, frame (-3, -22).
        // What counts is where the window comes to stand.
        HWND rebuilt = toyWindow();
        keysAfterPasses(rebuilt);
        RECT frame{}, client{};
        eventually([&] {
            GetWindowRect(rebuilt, &frame);
            GetClientRect(rebuilt, &client);
            return frame.left == before.left && frame.top == before.top;
        });
        EXPECT_EQ(frame.left, before.left) << r.name;
        EXPECT_EQ(frame.top, before.top) << r.name;
        EXPECT_EQ(client.right, 415) << r.name;
        EXPECT_EQ(client.bottom, 600) << r.name;
        EXPECT_FALSE(IsZoomed(rebuilt)) << r.name;
        // Shown afresh: every line is marked for the next pass, which takes
        // the marks away.
        EXPECT_TRUE(eventually([] {
            lockScreen();
            const auto& marks = openedScreen()->changedLines;
            const bool clear = std::all_of(marks.begin(), marks.end(), [](std::uint8_t m) { return m == 0; });
            unlockScreen(1, 0);
            return clear;
        })) << r.name;
        lockScreen();
        EXPECT_TRUE(screenWindowActive()) << r.name;
        unlockScreen(1, 0);
    }
    window_ = toyWindow();
}

}  // namespace
}  // namespace pizzadrop
