#include <emscripten/eventloop.h>

#include "app/app.h"
#include "scene/frames.h"
#include "scene/scene.h"

namespace pizzadrop {
namespace {

void runFrameThenPause();

void afterPause(void*) {
    if (escapeRead()) endProgram(0);
    runFrameThenPause();
}

// The page has one thread, and the canvas shows nothing and no event comes
// until the thread goes back to the browser: the frame returns, and the
// browser's timer brings the next after the pause. The frame's presentation
// pass runs as soon as it returns (display/web/canvas.cpp).
void runFrameThenPause() {
    runFrame();
    emscripten_set_timeout(afterPause, kFramePauseMs, nullptr);
}

}  // namespace

void runScene() {
    openScene();
    loadPictures();
    runFrameThenPause();
    // main returns to the browser. The runtime lives on while the wait for
    // the next frame is pending, which is until Escape.
}

}  // namespace pizzadrop
