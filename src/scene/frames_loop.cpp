#include "app/app.h"
#include "scene/frames.h"
#include "scene/scene.h"
#include "timing/timing.h"

namespace pizzadrop {

// The desktop's scene has a thread of its own, which sleeps through each
// pause while the display thread presents and handles the window's events.
void runScene() {
    openScene();
    loadPictures();
    do {
        runFrame();
        pause(kFramePauseMs);
    } while (!escapeRead());
    endProgram(0);
}

}  // namespace pizzadrop
