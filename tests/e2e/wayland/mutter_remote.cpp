// A pointer and keyboard for the mutter end-to-end tests, through mutter's
// remote desktop interface on the session bus (org.gnome.Mutter.RemoteDesktop):
// one session, started once, that lives as long as this process, so a button
// pressed by one command stays down until another releases it. It reads
// commands, one a line, from the file descriptor that --fd names (standard
// input without it):
//
//   by DX DY          the pointer by (DX, DY) logical pixels
//   press BUTTON      a Linux button code (272 the left button)
//   release BUTTON
//   keysym K 1|0      an X keysym, as a number, pressed (1) or released (0)
//   quit
//
// Absolute motion needs a screen cast stream, which mutter serves through
// PipeWire, which is not here: the pointer moves by relative steps alone
// (mutter drops a step that would leave the monitor, so there is no going to
// a corner by a long one). Where it is, the program under test says.
// Each command's calls are answered before this prints "ok N", N counting
// the commands; "error N" if a call failed or the line is not one.

#include <dbus/dbus.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "tool_commands.h"

namespace {

constexpr const char* kService = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kSessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";

DBusConnection* bus = nullptr;
std::string sessionPath;

// Calls a method of the session with the arguments appended by fill; true
// when it was answered without an error.
template <typename Fill>
bool call(const char* method, Fill fill) {
    DBusMessage* message = dbus_message_new_method_call(kService, sessionPath.c_str(), kSessionInterface, method);
    DBusMessageIter args;
    dbus_message_iter_init_append(message, &args);
    fill(&args);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, message, 10000, &error);
    dbus_message_unref(message);
    if (!reply) {
        std::fprintf(stderr, "mutter-remote: %s: %s\n", method, error.message);
        dbus_error_free(&error);
        return false;
    }
    dbus_message_unref(reply);
    return true;
}

bool relative(double dx, double dy) {
    return call("NotifyPointerMotionRelative", [&](DBusMessageIter* args) {
        dbus_message_iter_append_basic(args, DBUS_TYPE_DOUBLE, &dx);
        dbus_message_iter_append_basic(args, DBUS_TYPE_DOUBLE, &dy);
    });
}

bool send(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    bool done = false;
    if (verb == "by") {
        double dx = 0, dy = 0;
        if (!(in >> dx >> dy)) return false;
        done = relative(dx, dy);
    } else if (verb == "press" || verb == "release") {
        std::int32_t button = 0;
        if (!(in >> button) || button <= 0) return false;
        const dbus_bool_t down = verb == "press";
        done = call("NotifyPointerButton", [&](DBusMessageIter* args) {
            dbus_message_iter_append_basic(args, DBUS_TYPE_INT32, &button);
            dbus_message_iter_append_basic(args, DBUS_TYPE_BOOLEAN, &down);
        });
    } else if (verb == "keysym") {
        std::uint32_t keysym = 0;
        int pressed = 0;
        if (!(in >> keysym >> pressed) || keysym == 0) return false;
        const dbus_bool_t down = pressed != 0;
        done = call("NotifyKeyboardKeysym", [&](DBusMessageIter* args) {
            dbus_message_iter_append_basic(args, DBUS_TYPE_UINT32, &keysym);
            dbus_message_iter_append_basic(args, DBUS_TYPE_BOOLEAN, &down);
        });
    } else {
        return false;
    }
    std::string rest;
    return done && !(in >> rest);
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<int> fd = pizzadrop::e2e::commandFd(argc, argv);
    if (!fd) return 2;
    DBusError error;
    dbus_error_init(&error);
    bus = dbus_bus_get(DBUS_BUS_SESSION, &error);
    if (!bus) {
        std::fprintf(stderr, "mutter-remote: no session bus: %s\n", error.message);
        return 1;
    }
    DBusMessage* create = dbus_message_new_method_call(kService, "/org/gnome/Mutter/RemoteDesktop", kService,
                                                       "CreateSession");
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, create, 10000, &error);
    dbus_message_unref(create);
    const char* path = nullptr;
    if (!reply || !dbus_message_get_args(reply, &error, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID)) {
        std::fprintf(stderr, "mutter-remote: no remote desktop session: %s\n", error.message);
        return 1;
    }
    sessionPath = path;
    dbus_message_unref(reply);
    if (!call("Start", [](DBusMessageIter*) {})) return 1;
    std::printf("ready\n");
    std::fflush(stdout);

    const int ended =
        pizzadrop::e2e::answerCommands(*fd, [](const std::string& line) -> std::optional<bool> { return send(line); });
    if (ended != 0) return ended;
    call("Stop", [](DBusMessageIter*) {});
    return 0;
}
