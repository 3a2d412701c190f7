#pragma once

// Drives the real program under a private sway the way a user would, the
// Wayland side's counterpart of xsession.h: sway on wlroots' headless
// back-end with one output, the window found in sway's tree, its pixels read
// with grim, keys typed with wtype, and the pointer moved and pressed through
// wlroots' virtual pointer (tests/e2e/wayland/virtual_pointer.cpp).
//
// sway will not run as root: these run as an ordinary user, in
// XDG_RUNTIME_DIR (a directory of that user's alone), which
// scripts/test-wayland.sh sets up.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pictures.h"
#include "process.h"
#include "wayland/command_pipe.h"
#include "wayland/desktop.h"

namespace pizzadrop::e2e {

// The program's window as sway's tree has it.
struct Toplevel {
    long id = 0;       // sway's container id
    Rect area;         // the client area in layout coordinates (logical pixels)
    std::string title;
    std::string appId;
    long pid = 0;
    bool focused = false;
    bool inhibitsIdle = false;  // sway keeps the screen saver off for it
};

// Its own sway, in a runtime directory of its own (so every session has its
// own sockets, and sessions may run side by side), with one headless output
// of the given size in output pixels at scale 1, and at most one program
// under test. Tear-down ends the program, the pointer, then sway.
class WaylandSession : public Desktop {
public:
    explicit WaylandSession(int outputWidth = 1024, int outputHeight = 1280);
    ~WaylandSession() override;
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    // False when sway or the pointer did not come up; why() says what went wrong.
    bool ready() const override { return ready_; }
    const std::string& why() const override { return why_; }
    std::string name() const override { return "sway"; }

    // The output's place and size in the layout, in logical pixels: the
    // output's pixels divided by its scale.
    std::optional<Rect> output();
    // swaymsg output HEADLESS-1 scale N; true once the layout shows it.
    bool setScale(int scale);
    int scale() const { return scale_; }

    // Starts the program in workDir with no arguments, WAYLAND_DISPLAY
    // naming this session's sway and no DISPLAY at all, and the settings
    // given ("WAYLAND_DEBUG=client").
    Process& launch(const std::string& program, const std::string& workDir,
                    const std::vector<std::string>& settings = {}) override;
    Process& program() override { return program_; }
    // Another program in the same session, such as a second window to take
    // the focus; it lasts as long as the session.
    Process& launchAnother(const std::string& program, const std::string& workDir);

    // The program's mapped toplevel, or nullopt; the first to appear within
    // the timeout.
    std::optional<Toplevel> toplevel() { return toplevelOf(program_); }
    std::optional<Toplevel> toplevelOf(Process& process);
    std::optional<Toplevel> findToplevel(std::chrono::milliseconds timeout = kPatience);
    // How many toplevels of the program's the tree holds.
    int toplevelCount();

    // What the output shows over the rectangle (layout coordinates), as
    // 0xRRGGBB, at the output's own resolution: at scale 2 a 10 x 10
    // rectangle reads as 20 x 20 pixels. Empty if grim failed.
    // With a scale given, grim reads at that scale (the scale of the output
    // the rectangle lies on, where outputs differ).
    Picture readPixels(const Rect& area, int scale = 0);
    // Every output of the layout, as grim reads it.
    Picture screen() override;

    // The pointer, in layout coordinates; each call returns once sway has
    // taken the request.
    bool movePointer(int x, int y) override;
    // Buttons as X numbers them: 1 left, 2 middle, 3 right, 8 and 9 the
    // side and extra buttons (back and forward).
    bool pressButton(int button) override;
    bool releaseButton(int button) override;
    // Press, hold across a few polls of the program, release.
    bool click(int x, int y, int button = 1);
    // Whole steps of the wheel, negative up.
    bool turnWheel(int steps);

    // Keys by keysym name ("Escape", "Return"), through wtype; the modifiers
    // by wtype's names ("alt", "ctrl", "shift"), pressed before the key and
    // released after it.
    bool tapKey(const std::string& keysym, std::initializer_list<const char*> modifiers = {});
    bool typeKey(const std::string& keysym) override { return tapKey(keysym); }

    // The output as it is now, as a PNG in PIZZADROP_TRAIL_DIR (nothing
    // without it), named after the label; the file's path, or empty.
    std::string saveScreenForTrail(const std::string& label);
    static void saveScreensForTrail(const std::string& label);

    // A sway command (swaymsg's words); true when sway took it.
    bool command(const std::string& text);
    // The close request a user makes: swaymsg kill on the program's window.
    bool closeRequest();

    // sway dies under the program, as in a crash: killed outright. Nothing
    // else of the session works afterwards.
    void killCompositor();

private:
    bool startCompositor(int width, int height);
    bool startPointer();
    // A keyboard that stays in the seat for the whole session, so that the
    // program has one from the start: a wtype that types each key would
    // otherwise bring the seat its first keyboard with that key, before the
    // program could bind it.
    bool startKeyboard();
    bool pointerCommand(const std::string& line);
    // Runs a tool of the session's (grim, swaymsg, wtype) with this
    // session's sockets; its standard output, or nullopt if it failed.
    std::optional<std::string> run(const std::vector<std::string>& argv);
    std::vector<std::string> environment() const;

    std::string runtimeDir_;
    std::string socket_;      // WAYLAND_DISPLAY
    std::string swaySocket_;  // SWAYSOCK
    Process compositor_;
    CommandPipe pointer_;
    Process keyboard_;
    Process program_;
    std::vector<std::unique_ptr<Process>> others_;
    int scale_ = 1;
    bool ready_ = false;
    std::string why_;
};

}  // namespace pizzadrop::e2e
