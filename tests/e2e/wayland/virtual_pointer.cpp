// A pointer for the Wayland end-to-end tests, through wlroots' virtual
// pointer: one device that lives as long as this process, so a button
// pressed by one command stays down until another releases it. It reads
// commands, one a line, from standard input or from the file descriptor
// that --fd names:
//
//   move X Y WIDTH HEIGHT   to (X, Y) of a space WIDTH x HEIGHT wide, the
//                           whole of the compositor's layout
//   press BUTTON            a Linux button code (272 the left button)
//   release BUTTON
//   wheel STEPS             vertical, whole wheel steps; negative is up
//   quit
//
// Each command goes out as one frame, and once the compositor has taken it
// (a round trip) this prints "ok N", N counting the commands, so that the
// caller knows it has arrived. A line it cannot read prints "error N".

#include <linux/input-event-codes.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "wayland_commands.h"
#include "virtual-pointer-v1-client.h"

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat) {
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        globals->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}

void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemove};

std::uint32_t now() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Sends one command; false if the line is not one.
bool send(zwlr_virtual_pointer_v1* pointer, const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "move") {
        long x = 0, y = 0, width = 0, height = 0;
        if (!(in >> x >> y >> width >> height) || x < 0 || y < 0 || width <= 0 || height <= 0 || x > width ||
            y > height) {
            return false;
        }
        zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), static_cast<std::uint32_t>(x),
                                                static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(width),
                                                static_cast<std::uint32_t>(height));
    } else if (verb == "press" || verb == "release") {
        long button = 0;
        if (!(in >> button) || button < BTN_MISC || button > BTN_GEAR_UP) return false;
        zwlr_virtual_pointer_v1_button(pointer, now(), static_cast<std::uint32_t>(button),
                                       verb == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                       : WL_POINTER_BUTTON_STATE_RELEASED);
    } else if (verb == "wheel") {
        int steps = 0;
        if (!(in >> steps) || steps == 0) return false;
        // A wheel's step scrolls 15 units, as libinput reports one.
        zwlr_virtual_pointer_v1_axis_source(pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
        zwlr_virtual_pointer_v1_axis_discrete(pointer, now(), WL_POINTER_AXIS_VERTICAL_SCROLL,
                                              wl_fixed_from_int(15 * steps), steps);
    } else {
        return false;
    }
    std::string rest;
    if (in >> rest) return false;
    zwlr_virtual_pointer_v1_frame(pointer);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<int> fd = pizzadrop::e2e::commandFd(argc, argv);
    if (!fd) return 2;
    wl_display* display = pizzadrop::e2e::connectDisplay("virtual-pointer");
    if (!display) return 1;
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.manager) {
        std::fprintf(stderr, "virtual-pointer: the compositor offers no zwlr_virtual_pointer_manager_v1\n");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);
    if (wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "virtual-pointer: the compositor refused a virtual pointer\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    const int ended = pizzadrop::e2e::answerCommandsOnceTaken(
        *fd, display, "virtual-pointer", [&](const std::string& line) { return send(pointer, line); });
    if (ended != 0) return ended;
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(globals.manager);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
