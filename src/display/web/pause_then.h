#pragma once

// The page's frames timer (canvas.cpp), for the page's frame loop
// (scene/frames_web.cpp). The page has one thread: the browser's timer
// brings each frame, and the presentation pass that the frame asks for
// ends the frame's own task.

namespace pizzadrop::display {

// After at least the milliseconds given, runs frame in a task of its own
// that ends with the pass the frame asked for. When the frame that asks
// says it would change nothing if run again with the same input, and its
// pass showed nothing new and heard of no event, the page waits on: the
// timer keeps the frames' rhythm without running one until a page event
// comes, or anything else asks for a pass.
void pauseThen(int milliseconds, void (*frame)(), bool changesNothing);

}  // namespace pizzadrop::display
