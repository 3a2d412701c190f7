#include "scene/scene.h"

#include <cstdio>

#include "app/app.h"
#include "display/display.h"
#include "input/input.h"
#include "timing/timing.h"

namespace pizzadrop {

void runScene() {
    if (openScreen(415, 600, 32, 0, 0, 0) != 0) {
        std::fprintf(stderr, "pizzadrop: cannot open the window: %s\n", screenError().c_str());
        endProgram(1);
    }
    for (;;) {
        pause(18);
        if (readKey() == "\x1b") endProgram(0);
    }
}

}  // namespace pizzadrop
