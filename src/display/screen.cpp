#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/app.h"
#include "display/display.h"
#include "display/display_thread.h"
#include "display/program_path.h"
#include "input/input_events.h"

namespace pizzadrop {
namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;  // what a new Screen shows

std::unique_ptr<Screen> openScreenRecord;  // the one Screen, or none

// The one lock between the scene's thread and the display thread. On the
// page no other thread takes it: it keeps the nesting rules and the places
// that touch shared state the same as on the desktop.
std::mutex lock;
bool active = false;  // windowActive, under the lock

// Under the Screen lock. Writes counted over the whole run, so that a new
// Screen never repeats a count that an old one had.
std::uint64_t writeCount = 0;
std::atomic<bool> skipsOn{true};

// What the window shows, as the passes know it (under the lock): every line
// of the Screen as it stood at writes == writeCount, when known.
struct Shown {
    bool known = false;
    std::uint64_t writes = 0;
    bool afterPass = false;  // what known becomes once the running pass has presented
    display::PassCounts passes;
};
Shown shown;

// Frames drawn and frames a pass has seen end, under the lock, since the
// Screen opened; and whether the scene waits for the second to catch up.
struct Frames {
    std::uint64_t drawn = 0;
    std::uint64_t seen = 0;
    bool everyOneSeen = false;
};
Frames frames;
std::condition_variable_any framesSeen;
std::string windowTitle;                   // derived once per run
std::string lastError;
bool exitActionRegistered = false;

bool depthAccepted(int depth) {
    switch (depth) {
        case 1: case 2: case 4: case 8: case 15: case 16: case 24: case 32: return true;
        default: return false;
    }
}

}  // namespace

namespace display {

std::mutex& screenLock() { return lock; }

void setWindowActive(bool on) { active = on; }

bool windowActive() { return active; }

void activationChanged(Screen& screen, bool on) {
    active = on;
    markAllLines(screen);
}

void markAllLines(Screen& screen) {
    std::fill(screen.changedLines.begin(), screen.changedLines.end(), std::uint8_t{1});
    shown.known = false;
}

bool passSkips(Screen& screen) {
    // The window already equals the Screen, and a plain pass would compare
    // each marked line with it, find it equal and copy nothing.
    const bool unchanged = shown.known && shown.writes == writeCount;
    if (unchanged && skipsOn.load(std::memory_order_relaxed)) {
        std::fill(screen.changedLines.begin(), screen.changedLines.end(), std::uint8_t{0});
        ++shown.passes.skipped;
        return true;
    }
    // After this pass the window equals the Screen if it did before, or if
    // every line is marked and so copied now.
    shown.afterPass = unchanged || std::all_of(screen.changedLines.begin(), screen.changedLines.end(),
                                               [](std::uint8_t mark) { return mark != 0; });
    shown.known = false;  // until the pass has presented
    return false;
}

void passPresented(Screen&) {
    shown.known = shown.afterPass;
    shown.writes = writeCount;
    ++shown.passes.presented;
}

PassCounts passCounts() { return shown.passes; }

std::uint64_t framesDrawn() { return frames.drawn; }

void setEveryFrameSeen(bool on) {
    frames.everyOneSeen = on;
    framesSeen.notify_all();
}

void passEnded() {
    frames.seen = frames.drawn;
    framesSeen.notify_all();
}

}  // namespace display

std::string windowTitleFromPath(const char* path, char separator) {
    std::string title(path, std::min(std::char_traits<char>::length(path), kProgramPathChars));
    if (const auto slash = title.rfind(separator); slash != std::string::npos) title.erase(0, slash + 1);
    if (const auto dot = title.rfind('.'); dot != std::string::npos) title.erase(dot);
    return title;
}

int openScreen(int width, int height, int depth, int pages, int flags, int refreshRate) {
    if (width <= 0 || height <= 0 || !depthAccepted(depth)) {
        lastError = "bad screen size or depth";
        return 1;
    }
    (void)pages;  // always one page, drawn to and shown
    if (openScreenRecord) closeScreen();

    resetMouseForScreen();
    shown = {};  // a new window shows nothing of the Screen yet
    frames = {};

    auto screen = std::make_unique<Screen>();
    screen->width = width;
    screen->height = height;
    screen->depth = depth == 24 ? 32 : depth;
    screen->bytesPerPixel = (screen->depth + 7) / 8;
    screen->pitch = screen->bytesPerPixel * width;
    screen->colourMask = screen->depth >= 32 ? 0xFFFFFFFFu : (1u << screen->depth) - 1;
    screen->pixels.assign(static_cast<std::size_t>(screen->pitch) * static_cast<std::size_t>(height), 0);
    screen->changedLines.assign(static_cast<std::size_t>(height), 0);

    if (windowTitle.empty()) windowTitle = windowTitleFromPath(programPath().c_str(), programPathSeparator());

    // Flags 0, the only ones in use, ask for a window. Windowed first, then
    // full screen; each with the requested refresh rate, then the default.
    (void)flags;
    bool opened = false;
    for (const bool fullScreen : {false, true}) {
        for (const int rate : {refreshRate, 0}) {
            if (display::startDisplayThread(*screen, windowTitle, fullScreen, rate, lastError)) {
                opened = true;
                break;
            }
            if (rate == 0) break;
        }
        if (opened) break;
    }
    if (!opened) return 1;

    openScreenRecord = std::move(screen);
    {
        // The display thread is already running; pixels change only under the
        // lock. No line is marked: the first activation shows the black.
        const std::lock_guard hold(display::screenLock());
        ++writeCount;
        auto* pixels = openScreenRecord->pixels.data();
        if (openScreenRecord->bytesPerPixel == 4)
            std::fill_n(reinterpret_cast<std::uint32_t*>(pixels), openScreenRecord->pixels.size() / 4, kBlack);
    }
    if (!exitActionRegistered) {
        addExitAction(closeScreen);
        exitActionRegistered = true;
    }
    return 0;
}

Screen* openedScreen() { return openScreenRecord.get(); }

bool screenWindowActive() { return openScreenRecord && active; }

const std::string& screenError() { return lastError; }

void lockScreen() {
    Screen* screen = openScreenRecord.get();
    if (!screen) return;
    if (!screen->locked) {
        display::screenLock().lock();  // waits while a presentation pass runs
        framesSeen.wait(display::screenLock(), [] { return !frames.everyOneSeen || frames.seen == frames.drawn; });
        screen->locked = true;
    }
    ++screen->lockDepth;
}

void unlockScreen(int firstLine, int lastLine) {
    Screen* screen = openScreenRecord.get();
    if (!screen) return;
    if (firstLine < 0) firstLine = 0;
    if (lastLine < 0) lastLine = screen->height - 1;
    // Marks go in before the release, so a pass never shows a frame whose
    // drawing is still going on.
    if (firstLine <= lastLine && lastLine < screen->height) {
        // An unlock that marks lines ends a frame.
        const auto endFrame = [&] {
            ++frames.drawn;
            markDrawnLines(firstLine, lastLine - firstLine + 1, false);
        };
        if (screen->locked) {
            endFrame();
        } else {
            const std::lock_guard hold(display::screenLock());
            endFrame();
        }
    }
    if (screen->lockDepth > 0 && --screen->lockDepth == 0) {
        screen->locked = false;
        display::screenLock().unlock();
    }
    if (!screen->locked) display::screenReleased();
}

void markScreenLines(int firstLine, int count) { markDrawnLines(firstLine, count, true); }

void markDrawnLines(int firstLine, int count, bool changedPixels) {
    Screen* screen = openScreenRecord.get();
    if (!screen) return;
    if (changedPixels) ++writeCount;
    const int first = std::clamp(firstLine, 0, screen->height);
    const int end = std::clamp(firstLine + std::max(count, 0), first, screen->height);
    std::fill(screen->changedLines.begin() + first, screen->changedLines.begin() + end, std::uint8_t{1});
}

std::uint64_t screenWrites() { return writeCount; }

void screenWritten() { ++writeCount; }

void setWorkSkips(bool on) { skipsOn = on; }

bool workSkips() { return skipsOn.load(std::memory_order_relaxed); }

void closeScreen() {
    Screen* screen = openScreenRecord.get();
    if (!screen) return;
    if (screen->locked) {
        // Let the display thread finish its pass and see that it is to end.
        screen->lockDepth = 0;
        screen->locked = false;
        display::screenLock().unlock();
    }
    display::stopDisplayThread();
    openScreenRecord.reset();
    resetMouseForScreen();
}

}  // namespace pizzadrop
