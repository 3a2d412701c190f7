#include "app/app.h"
#include "scene/scene.h"

// The toy takes no arguments and reads its pictures from the working
// directory.
int main() {
    pizzadrop::setUpFloatingPoint();
    pizzadrop::runScene();
}
