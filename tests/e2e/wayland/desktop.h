#pragma once

// What every compositor's harness offers the tests that run on more than
// one of them: a private compositor of its own, headless, started as an
// ordinary user, the program launched into it, the whole output read back in
// device pixels, and (where the compositor has a way in) a pointer and keys.
// Each compositor's harness lives in files of its own (session.h for sway,
// weston_session.h, kwin_session.h, mutter_session.h), KWin's and mutter's
// on what they share (bus_session.h).

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "pictures.h"
#include "process.h"

namespace pizzadrop::e2e {

class Desktop {
public:
    virtual ~Desktop() = default;

    // False when the compositor or a tool of the harness did not come up;
    // why() says what went wrong.
    virtual bool ready() const = 0;
    virtual const std::string& why() const = 0;
    // The compositor's name in failure messages.
    virtual std::string name() const = 0;

    // Starts the program in workDir with no arguments, WAYLAND_DISPLAY
    // naming this compositor and no DISPLAY, with the settings given.
    virtual Process& launch(const std::string& program, const std::string& workDir,
                            const std::vector<std::string>& settings = {}) = 0;
    virtual Process& program() = 0;

    // The whole output as it shows now, in device pixels, 0xRRGGBB; empty
    // where the compositor gives no pixels or the read failed.
    virtual Picture screen() = 0;

    // Input, in the layout's logical pixels; false where the compositor has
    // no way in for it or did not take it.
    virtual bool movePointer(int x, int y) = 0;
    // Buttons as X numbers them: 1 left, 2 middle, 3 right.
    virtual bool pressButton(int button) = 0;
    virtual bool releaseButton(int button) = 0;
    // A key by its X keysym name ("Escape", "Shift_L"), pressed and released.
    virtual bool typeKey(const std::string& keysym) = 0;
};

// Where the picture shows in the screen, each of its pixels a block x block
// square of one colour: the corner of the first place it shows whole, in
// device pixels, or nullopt.
struct Found {
    int x = 0;
    int y = 0;
};
std::optional<Found> findPicture(const Picture& screen, const Picture& picture, int block);

// The picture of block x block squares in the screen from (x, y), each read
// as one pixel, width x height of them; empty, with the first square that is
// not one colour in complaint, if any is not or the area leaves the screen.
Picture readBlocks(const Picture& screen, int x, int y, int width, int height, int block, std::string& complaint);

// A runtime directory of the session's own, mkdtemp's <name>-XXXXXX in
// XDG_RUNTIME_DIR (else the temporary directory), so that every session has
// its own sockets and sessions may run side by side; empty, with why saying
// so, if it cannot be made.
std::string makeRuntimeDir(const std::string& name, std::string& why);
// Removes it with all in it, once nothing of the session's runs in it.
void removeRuntimeDir(const std::string& dir);

// Asks the compositor to end (SIGTERM), waits a while for it, then kills it.
void endCompositor(Process& compositor);

// The program's command line under a compositor: the environment's words
// ("env", its settings), the settings given, then the program.
std::vector<std::string> programArgv(std::vector<std::string> environment, const std::string& program,
                                     const std::vector<std::string>& settings = {});

// The path of one of the harness's own programs (kwin_screenshot, ...): in
// PIZZADROP_E2E_TOOLS_DIR when set (the stage copies them where its user
// can run them), else where the build put them.
std::string toolPath(const std::string& name);

// Linux's code for an X button number (1, 2, 3, 8, 9), or 0.
int linuxButton(int button);

}  // namespace pizzadrop::e2e
