#pragma once

// Between the Screen's operations (screen.cpp, the scene's thread) and the
// display thread that owns the window: the desktop's (display_thread.cpp,
// with a back-end's window behind platform_window.h), or the page's
// (web/canvas.cpp, where the browser's event loop plays that thread). Not
// for other modules.

#include <cstdint>
#include <mutex>
#include <string>

#include "display/display.h"

namespace pizzadrop::display {

// The Screen lock. The display thread holds it for each whole presentation
// pass, message handling included; the scene's side takes it through
// lockScreen. The Screen's pixels and marks, windowActive, and the mouse and
// key state are touched only under it.
std::mutex& screenLock();

// Starts the display thread for the Screen and waits until it has the window
// ready (true) or has ended (false, with the reason in error).
bool startDisplayThread(Screen& screen, const std::string& title, bool fullScreen,
                        int refreshRate, std::string& error);

// The scene's side has let go of the Screen: its last level of the lock is
// released, or it unlocked without one. The page's back-end asks for a pass
// then, since its one thread runs a pass only when asked; a desktop display
// thread runs its passes on its own time and has nothing to do.
void screenReleased();

// Asks the display thread to end and waits for it; it removes the window and
// puts back the screen-saver setting on its way out.
void stopDisplayThread();

// Whether the window is the active window and not minimised, as the
// display thread last set it. Caller holds the lock.
void setWindowActive(bool active);
bool windowActive();

// The window became active or stopped being: windowActive follows, and every
// line is marked, so that the next pass redraws the whole window. The caller
// releases the mouse buttons beside it. Caller holds the lock.
void activationChanged(Screen& screen, bool active);

// Marks every line of the Screen, for a repaint: whatever the window showed
// before is no longer taken as known. Caller holds the lock.
void markAllLines(Screen& screen);

// The shortcut of every back-end's presentation pass, under the lock. True
// when the last pass left the window showing every line of the Screen and
// nothing has written the Screen or asked for a repaint since: the marks are
// cleared and the pass has nothing to copy or compare. Otherwise false: the
// pass presents the marked lines as usual and then calls passPresented,
// unless its window could not take them.
bool passSkips(Screen& screen);
void passPresented(Screen& screen);

// Passes of this Screen that presented and that skipped, for tests and
// measurements. Caller holds the lock.
struct PassCounts {
    std::uint64_t presented = 0;
    std::uint64_t skipped = 0;
};
PassCounts passCounts();

// Frames the scene has drawn since the Screen opened: its unlocks that mark
// lines, one a frame. Caller holds the lock.
std::uint64_t framesDrawn();

// For a window that must see every frame, as one that records them: while
// on, the scene's side takes the lock only once a pass has ended since the
// last frame was drawn, so a late pass holds the scene back rather than a
// frame going unseen. While the pass keeps up (10 ms against the frame's
// 18 ms pause) nothing waits. Off with every new Screen. Caller holds the
// lock.
void setEveryFrameSeen(bool on);
// The end of every pass: its frames are seen. Caller holds the lock.
void passEnded();

}  // namespace pizzadrop::display
