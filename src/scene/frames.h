#pragma once

// The steps of the toy's run, for the frame loop of each platform
// (frames_loop.cpp on the desktop, frames_web.cpp on the page), which puts
// them in order: the Screen, the pictures, then a frame, the pause and the
// key, again and again until Escape. Not part of the module's public header.

namespace pizzadrop {

constexpr int kFramePauseMs = 18;  // between one frame and the next

// Opens the Screen and makes the two Images, in the mask colour; ends the
// program when no window can be had.
void openScene();

// Reads background.bmp and pizza.bmp into the Images.
void loadPictures();

// One frame: the pointer read, the scene's rules, the drawing.
void runFrame();

// Whether the next frame, if the pointer reads the same and no key waits,
// would change nothing that shows (sceneRests).
bool nextFrameChangesNothing();

// Reads one key; true when it is Escape, which ends the toy.
bool escapeRead();

}  // namespace pizzadrop
