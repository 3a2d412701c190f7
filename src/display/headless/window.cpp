// The headless window behind the desktop's display thread
// (platform_window.h): no window system at all. The window is a copy of the
// Screen in memory, the desktop is exactly the Screen, and there is no
// full-screen mode to switch to. Its input comes from a script
// (input/headless/headless_events.h); the frames the script names, and the
// last one shown, are written as binary PPM pictures into the folder that
// PIZZADROP_HEADLESS_FRAMES names.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/display_thread.h"
#include "display/platform_window.h"
#include "display/headless/window.h"
#include "input/headless/headless_events.h"
#include "input/input_events.h"

namespace pizzadrop::display {
namespace {

// Set by start, constant until finish.
Screen* screen = nullptr;
std::string pictureFolder;  // empty: no pictures

std::vector<std::uint32_t> shownPixels;  // what the window shows, 0xAARRGGBB; kept for finish
std::uint64_t framesTaken = 0;           // the frames the script has been told of

// Binary PPM, which ImageMagick and most picture tools read: red, green and
// blue a pixel, top line first.
void writePicture(const std::string& name) {
    const std::string path = pictureFolder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file && std::fprintf(file, "P6\n%d %d\n255\n", screen->width, screen->height) > 0;
    std::vector<unsigned char> line(static_cast<std::size_t>(screen->width) * 3);
    for (int y = 0; written && y < screen->height; ++y) {
        const std::uint32_t* row = shownPixels.data() + static_cast<std::size_t>(y) * screen->width;
        for (int x = 0; x < screen->width; ++x) {
            line[3 * static_cast<std::size_t>(x)] = static_cast<unsigned char>(row[x] >> 16);
            line[3 * static_cast<std::size_t>(x) + 1] = static_cast<unsigned char>(row[x] >> 8);
            line[3 * static_cast<std::size_t>(x) + 2] = static_cast<unsigned char>(row[x]);
        }
        written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    }
    if (file && std::fclose(file) != 0) written = false;
    if (!written) std::fprintf(stderr, "pizzadrop: cannot write the picture %s\n", path.c_str());
}

}  // namespace

namespace headless {

bool start(Screen& target, const std::string&, std::string& error) {
    if (!loadInputScript(error)) return false;
    screen = &target;
    const char* folder = std::getenv("PIZZADROP_HEADLESS_FRAMES");
    pictureFolder = folder ? folder : "";
    shownPixels.clear();
    framesTaken = 0;
    return true;
}

// The display thread's last call, at the program's normal end: the last
// frame the window showed is written.
void finish() {
    if (!pictureFolder.empty() && !shownPixels.empty()) writePicture("last.ppm");
    shownPixels.clear();
    screen = nullptr;
}

// No screen saver to hold off.
bool screenSaverEnabled() { return false; }
void setScreenSaverEnabled(bool) {}

Area desktopArea() { return {0, 0, screen->width, screen->height}; }

DesktopScale desktopScale() { return {}; }  // 100 %, with nothing to fit

void beginInput() {
    headless_input::beginWindowInput();
    // The script's frames and the pictures are exact only if no frame goes
    // unseen; a run with neither, as the unit tests' Screens, keeps the
    // desktop's rhythm whatever the pass does.
    setEveryFrameSeen(inputScripted() || !pictureFolder.empty());
    scriptFramesDrawn(0, screen->width, screen->height);
}

void endInput() {
    setEveryFrameSeen(false);
    headless_input::endWindowInput();
}

void releaseMouseButtons() { headless_input::clearMouseButtons(); }

std::vector<DisplayMode> displayModes() { return {}; }

bool openWindowed(Point) {
    // A new window shows black until the first pass.
    shownPixels.assign(static_cast<std::size_t>(screen->width) * static_cast<std::size_t>(screen->height),
                       0xFF000000u);
    return true;
}

bool openFullScreen(const DisplayMode&, bool) { return false; }

std::string openError() { return "no display modes without a display"; }

Point framePosition() { return {0, 0}; }

// The copy stays for finish, which writes it.
void destroyWindow() {}

bool presentLines() {
    for (int y = 0; y < screen->height; ++y) {
        if (!screen->changedLines[static_cast<std::size_t>(y)]) continue;
        screen->changedLines[static_cast<std::size_t>(y)] = 0;
        screenLineToPixels(*screen, y, shownPixels.data() + static_cast<std::size_t>(y) * screen->width,
                           screen->width);
    }
    return true;
}

// The window has no events of its own: the script's actions stand in for
// them, frame by frame. Every drawn frame comes here before the scene goes
// on (setEveryFrameSeen), so the picture is exactly that frame's.
void handleMessages() {
    const std::uint64_t drawn = framesDrawn();
    if (drawn == framesTaken) return;
    framesTaken = drawn;
    if (!pictureFolder.empty() && scriptWantsPicture(drawn)) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06llu.ppm", static_cast<unsigned long long>(drawn));
        writePicture(name);
    }
    scriptFramesDrawn(drawn, screen->width, screen->height);
}


// The table the display thread calls (platform_window.h).
const WindowBackend backend{
    .name = "headless",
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
    .rescaleWindowed = nullptr,
    .openFullScreen = openFullScreen,
    .openError = openError,
    .framePosition = framePosition,
    .destroyWindow = destroyWindow,
    .presentLines = presentLines,
    .handleMessages = handleMessages,
};

}  // namespace headless
}  // namespace pizzadrop::display
