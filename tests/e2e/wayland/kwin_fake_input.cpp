// A pointer and keyboard for the KWin end-to-end tests, through KWin's
// fake-input protocol (org_kde_kwin_fake_input, as plasma-wayland-protocols
// documents it). KWin takes it from any client when started with
// KWIN_WAYLAND_NO_PERMISSION_CHECKS=1. It reads commands, one a line, from
// the file descriptor that --fd names (standard input without it):
//
//   move X Y        the pointer to (X, Y) of the layout, in logical pixels
//   press BUTTON    a Linux button code (272 the left button)
//   release BUTTON
//   key CODE 1|0    a Linux key code (1 Escape) pressed (1) or released (0)
//   quit
//
// Once the compositor has taken a command (a round trip) this prints
// "ok N", N counting the commands; a line it cannot read prints "error N".

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>

#include "fake-input-client.h"
#include "wayland_commands.h"

namespace {

struct Globals {
    org_kde_kwin_fake_input* input = nullptr;
    std::uint32_t version = 0;
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
        globals->version = version < 4 ? version : 4;
        globals->input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, globals->version));
    }
}

void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemove};

bool send(org_kde_kwin_fake_input* input, const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "move") {
        double x = 0, y = 0;
        if (!(in >> x >> y) || x < 0 || y < 0) return false;
        org_kde_kwin_fake_input_pointer_motion_absolute(input, wl_fixed_from_double(x), wl_fixed_from_double(y));
    } else if (verb == "press" || verb == "release") {
        long button = 0;
        if (!(in >> button) || button < BTN_MISC || button > BTN_GEAR_UP) return false;
        org_kde_kwin_fake_input_button(input, static_cast<std::uint32_t>(button),
                                       verb == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                       : WL_POINTER_BUTTON_STATE_RELEASED);
    } else if (verb == "key") {
        long code = 0;
        int down = 0;
        if (!(in >> code >> down) || code <= 0 || code > KEY_MAX) return false;
        org_kde_kwin_fake_input_keyboard_key(input, static_cast<std::uint32_t>(code),
                                             down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    } else {
        return false;
    }
    std::string rest;
    return !(in >> rest);
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<int> fd = pizzadrop::e2e::commandFd(argc, argv);
    if (!fd) return 2;
    wl_display* display = pizzadrop::e2e::connectDisplay("fake-input");
    if (!display) return 1;
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.input || globals.version < 4) {
        std::fprintf(stderr, "fake-input: the compositor offers no org_kde_kwin_fake_input of version 4\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(globals.input, "pizzadrop tests", "driving the program under test");
    if (wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "fake-input: the compositor refused fake input\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    const int ended = pizzadrop::e2e::answerCommandsOnceTaken(
        *fd, display, "fake-input", [&](const std::string& line) { return send(globals.input, line); });
    if (ended != 0) return ended;
    org_kde_kwin_fake_input_destroy(globals.input);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
