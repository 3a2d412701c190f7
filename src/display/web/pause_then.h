#pragma once

// The page's frames timer (canvas.cpp), for the page's frame loop
// (scene/frames_web.cpp). The page has one thread: the browser's timer
// brings each frame, and the presentation pass that the frame asks for
// ends the frame's own task.

namespace pizzadrop::display {

// After at least the milliseconds given, runs frame in a task of its own
// that ends with the pass the frame asked for.
void pauseThen(int milliseconds, void (*frame)());

}  // namespace pizzadrop::display
