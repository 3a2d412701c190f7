#pragma once

namespace pizzadrop {

// Opens the Screen, loads the pictures and runs frames until Escape; ends the
// process and never returns.
[[noreturn]] void runScene();

}  // namespace pizzadrop
