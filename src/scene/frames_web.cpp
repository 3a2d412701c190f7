#include "display/web/pause_then.h"

#include "app/app.h"
#include "image/image.h"
#include "scene/frames.h"
#include "scene/scene.h"

namespace pizzadrop {
namespace {

void runFrameThenPause();

void afterPause() {
    if (escapeRead()) endProgram(0);
    runFrameThenPause();
}

// The page has one thread, and the canvas shows nothing and no event comes
// until the thread goes back to the browser: the frame returns, and the
// browser's timer brings the next after the pause. The frame's presentation
// pass ends the frame's task, once the pause has begun
// (display/web/canvas.cpp). At rest, where another frame would change
// nothing, the timer keeps the rhythm but brings none until the page hears
// something: the page at rest wakes the program for nothing.
void runFrameThenPause() {
    runFrame();
    display::pauseThen(kFramePauseMs, afterPause, nextFrameChangesNothing());
}

}  // namespace

// The window opens at once, black, while the page still fetches the
// pictures; the frames start when they are there.
void runScene() {
    openScene();
    afterPicturesArrive([] {
        loadPictures();
        runFrameThenPause();
    });
    // main returns to the browser. The runtime lives on while a wait for the
    // pictures or for the next frame is pending, which is until Escape.
}

}  // namespace pizzadrop
