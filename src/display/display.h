#pragma once

// The Screen: one framebuffer page that is drawn to and shown, the window
// that shows it, and the one lock under which both threads touch it.

#include <cstdint>
#include <string>
#include <vector>

#include "image/palette.h"

namespace pizzadrop {

struct Screen {
    int width = 0;
    int height = 0;
    int depth = 0;          // bits a pixel as requested; 24 is kept as 32
    int bytesPerPixel = 0;  // (depth + 7) / 8
    int pitch = 0;          // bytesPerPixel × width: lines follow without gaps
    std::uint32_t colourMask = 0;
    std::vector<std::uint8_t> pixels;        // pitch × height bytes, line 0 on top
    std::vector<std::uint8_t> changedLines;  // nonzero: shown by the next pass
    bool locked = false;                     // the scene's side holds the lock
    int lockDepth = 0;
    Palette palette{};
};

// Opens the Screen and its window; 0 on success, 1 when refused or when no
// window can be had. Blocks until the display thread has the window ready.
int openScreen(int width, int height, int depth, int pages, int flags, int refreshRate);

// The Screen lock nests on the scene's side: only the outermost level waits
// for the display thread, and only the matching last unlock lets it in.
void lockScreen();
// The lines of unlockScreen only ask the next pass to show them: the scene
// marks the whole Screen every frame, changed or not.
void unlockScreen(int firstLine, int lastLine);
// Marks lines that a drawing operation changed: the pass shows them, and the
// frames that skip work see that the Screen was written.
void markScreenLines(int firstLine, int count);
// The same marks from an operation that knows whether it changed a pixel:
// with changedPixels false the Screen counts as not written.
void markDrawnLines(int firstLine, int count, bool changedPixels);

// Writes of the Screen's pixels and palette, counted over the whole run, so
// that a piece of work that remembers the count can tell that nothing has
// written the Screen since. openScreen and putImage count their own writes;
// any other code that writes the pixels or the palette reports it with
// markScreenLines or with screenWritten. Caller holds a level of the lock.
std::uint64_t screenWrites();
void screenWritten();

// Whether frames skip the work whose result is already known (on unless
// switched off). Only for tests and measurements, which run with and
// without; the skips never change a shown pixel.
void setWorkSkips(bool on);
bool workSkips();

void closeScreen();

// The open Screen, or nullptr. Its pixels, line marks and palette may only be
// touched while holding a level of the lock.
Screen* openedScreen();

// Whether the window is the active window and not minimised; false with no
// Screen. Caller holds a level of the lock.
bool screenWindowActive();

// Why the last openScreen failed, for the one line the program prints.
const std::string& screenError();

// The caption for a program file: its name after the last directory
// separator (the system's: a backslash on Windows, '/' elsewhere), cut at its
// last dot, from a path limited to 126 characters.
std::string windowTitleFromPath(const char* path, char separator);

}  // namespace pizzadrop
